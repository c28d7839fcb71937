#include "ui/canvas/interactive_label.h"

#include "core/project/project_state.h"
#include "core/util/log.h"
#include "ui/canvas/canvas_painter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <exception>

namespace zentile {

InteractiveLabel::InteractiveLabel(QWidget *parent) : InteractiveLabel(nullptr, parent) {}

InteractiveLabel::InteractiveLabel(ProjectState &rois, QWidget *parent) : InteractiveLabel(&rois, parent) {}

InteractiveLabel::InteractiveLabel(ProjectState *rois, QWidget *parent) : QLabel(parent), CanvasModel(rois)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    widget_size = size();
    // the ROIs are the state's: whoever changes them, the canvas shows them
    connect(&roi_state(), &ProjectState::roi_changed, this, [this] {
        if (active_roi_index >= int(roi_state().multi_rois().size()))
            active_roi_index = -1;
        update();
    });
}

void InteractiveLabel::setPixmap(const QPixmap &pixmap)
{
    QLabel::setPixmap(pixmap);
    _sync_image();
    update();
}

void InteractiveLabel::_sync_image()
{
    // also when the pixmap was set through QLabel
    const QPixmap shown = pixmap();
    image_size = shown.isNull() ? QSize() : shown.size();
}

template <class Body>
void InteractiveLabel::_guarded(const char *where, Body &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        log_line("Canvas", std::string(where) + " failed: " + e.what());
    } catch (...) {
        log_line("Canvas", std::string(where) + " failed");
    }
}

bool InteractiveLabel::event(QEvent *event)
{
    // The ROI nudge takes the arrow keys before the window's shape-nudge shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (wants_key(key->key()) && !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
            event->accept();
            return true;
        }
    }
    return QLabel::event(event);
}

void InteractiveLabel::paintEvent(QPaintEvent *)
{
    _guarded("paint", [this] {
        widget_size = size();
        _sync_image();
        QPainter painter(this);
        paint_canvas(painter, *this, pixmap(), modifiers ? modifiers() : Qt::NoModifier);
    });
}

void InteractiveLabel::resizeEvent(QResizeEvent *event)
{
    widget_size = size();
    QLabel::resizeEvent(event);
}

void InteractiveLabel::mousePressEvent(QMouseEvent *event)
{
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MouseFocusReason);
    _guarded("press", [&] {
        widget_size = size();
        _sync_image();
        mouse_press(event->position().toPoint(), event->button(), event->modifiers());
    });
}

void InteractiveLabel::mouseMoveEvent(QMouseEvent *event)
{
    _guarded("move", [&] { mouse_move(event->position().toPoint(), event->buttons()); });
}

void InteractiveLabel::mouseReleaseEvent(QMouseEvent *event)
{
    _guarded("release",
             [&] { mouse_release(event->position().toPoint(), event->button(), event->modifiers()); });
}

void InteractiveLabel::keyPressEvent(QKeyEvent *event)
{
    bool consumed = false;
    _sync_image();
    _guarded("key", [&] { consumed = key_press(event->key(), event->modifiers()); });
    if (!consumed)
        QLabel::keyPressEvent(event);
}

void InteractiveLabel::keyReleaseEvent(QKeyEvent *event)
{
    key_release(event->key());
    QLabel::keyReleaseEvent(event);
}

void InteractiveLabel::wheelEvent(QWheelEvent *event)
{
    _sync_image();
    _guarded("wheel", [&] { wheel(event->position(), event->angleDelta().y()); });
}

} // namespace zentile
