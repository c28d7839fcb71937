#include "ui/common/focus_wheel_slider.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace zentile {

FocusWheelSlider::FocusWheelSlider(Qt::Orientation orientation, QWidget *parent) : QSlider(orientation, parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void FocusWheelSlider::wheelEvent(QWheelEvent *event)
{
    if (hasFocus()) {
        QSlider::wheelEvent(event);
        return;
    }
    event->ignore();
    for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        if (area && area->verticalScrollBar()->maximum() > 0) {
            QCoreApplication::sendEvent(area->verticalScrollBar(), event);
            return;
        }
    }
}

} // namespace zentile
