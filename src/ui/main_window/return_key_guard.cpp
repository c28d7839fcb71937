#include "ui/main_window/return_key_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace zentile {

bool return_key_belongs_to_focus(const QWidget *window)
{
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return true;
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (focus->window() != window)
        return false; // another window: its own shortcuts and widgets decide
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QMenu *>(w) ||
            qobject_cast<const QMenuBar *>(w) || qobject_cast<const QDialog *>(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

ReturnKeyGuard::ReturnKeyGuard(QWidget *window) : QObject(window), _window(window)
{
    qApp->installEventFilter(this);
}

bool ReturnKeyGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier || !return_key_belongs_to_focus(_window))
        return false;
    event->accept();
    return true;
}

} // namespace zentile
