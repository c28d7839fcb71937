#include "ui/canvas/arrow_keys_to_focused_input.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zentile {

namespace {

bool uses_arrow_keys(QObject *o)
{
    return qobject_cast<QAbstractItemView *>(o) || qobject_cast<QAbstractSlider *>(o) ||
           qobject_cast<QAbstractSpinBox *>(o) || qobject_cast<QComboBox *>(o) ||
           qobject_cast<QLineEdit *>(o) || qobject_cast<QTextEdit *>(o) || qobject_cast<QPlainTextEdit *>(o);
}

} // namespace

bool ArrowKeysToFocusedInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        const bool arrow = k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down;
        const bool plain = !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
        if (arrow && plain && uses_arrow_keys(watched)) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zentile
