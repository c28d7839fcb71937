#include "ui/elements/label_selection_canvas.h"

#include "ui/canvas/interactive_label.h"

#include <QPixmap>

namespace zentile {

void LabelSelectionCanvas::set_highlights(const std::vector<NormBox> &boxes)
{
    _highlights = boxes;
    _label.update();
}

void LabelSelectionCanvas::clear_highlight()
{
    _highlights.clear();
    _label.update();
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
    emit _label.shapes_changed();
    _label.update();
    return records;
}

} // namespace zentile
