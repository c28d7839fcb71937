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
    const Record state = std::move(_undo_stack.back());
    _undo_stack.pop_back();
    shapes.clear();
    for (const Record &record : state.at("shapes"))
        if (std::unique_ptr<MaskShape> shape = MaskShape::from_dict(record))
            shapes.push_back(std::move(shape));
    emit shapes_changed();
    emit shape_selection_changed();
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
    Record records = Record::array();
    for (const auto &shape : shapes)
        records.push_back(shape->to_dict());
    Record state = Record::object();
    state["shapes"] = std::move(records);
    return state;
}

} // namespace zentile
