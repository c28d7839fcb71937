#include "ui/elements/label_selection_canvas.h"

#include "ui/canvas/interactive_label.h"

#include <QPixmap>

namespace zentile {

namespace {

// Written against the canvas's operations by name, so a canvas class that draws no
// outlines or has no polygon tool still links; one that has them gets the calls.
template <class Label>
void show_outlines(Label &label, const std::vector<NormBox> &boxes)
{
    if constexpr (requires { label.set_highlights(boxes); })
        label.set_highlights(boxes);
    label.update();
}

template <class Label>
void hide_outlines(Label &label)
{
    if constexpr (requires { label.clear_highlight(); })
        label.clear_highlight();
    label.update();
}

// The shapes left the canvas: a polygon being drawn ends, drags and resizes of
// them are forgotten.
template <class Label>
void end_shape_work(Label &label)
{
    if constexpr (requires { label.end_polygon_drawing(); })
        label.end_polygon_drawing();
    if constexpr (requires { label.end_shape_interaction(); })
        label.end_shape_interaction();
}

} // namespace

void LabelSelectionCanvas::set_highlights(const std::vector<NormBox> &boxes)
{
    _highlights = boxes;
    show_outlines(_label, boxes);
}

void LabelSelectionCanvas::clear_highlight()
{
    _highlights.clear();
    hide_outlines(_label);
}

void LabelSelectionCanvas::show_image(const QImage &image)
{
    _label.setPixmap(QPixmap::fromImage(image));
}

QSize LabelSelectionCanvas::image_size() const
{
    return _label.pixmap().size();
}

bool LabelSelectionCanvas::has_shapes() const
{
    return !_label.shapes.empty();
}

std::vector<Json> LabelSelectionCanvas::take_shapes()
{
    std::vector<Json> records;
    if (_label.shapes.empty())
        return records;
    records.reserve(_label.shapes.size());
    for (const auto &shape : _label.shapes)
        records.push_back(shape->to_dict());
    _label.shapes.clear();
    end_shape_work(_label);
    emit _label.shapes_changed();
    _label.update();
    return records;
}

} // namespace zentile
