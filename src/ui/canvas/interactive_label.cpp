#include "ui/canvas/interactive_label.h"

#include <QColor>
#include <QPainter>

namespace zentile {

InteractiveLabel::InteractiveLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void InteractiveLabel::set_bg(const QString &color)
{
    bg_color = color;
    update();
}

void InteractiveLabel::push_undo()
{
    _undo_stack.push_back(_capture_state());
    if (static_cast<int>(_undo_stack.size()) > _max_undo)
        _undo_stack.erase(_undo_stack.begin());
}

void InteractiveLabel::undo()
{
    if (_undo_stack.empty())
        return;
    _undo_stack.pop_back();
    update();
}

void InteractiveLabel::paintEvent(QPaintEvent *)
{
    // The view paints itself entirely; the label's own text never shows.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromString(bg_color));
}

Record InteractiveLabel::_capture_state() const
{
    Record state = Record::object();
    state["shape_count"] = shapes.size();
    return state;
}

} // namespace zentile
