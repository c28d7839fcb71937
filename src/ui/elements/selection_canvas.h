#pragma once
// What the source lists and the shader groups ask of the workspace canvas:
// highlight outlines, the shown image and the drawn shapes. The window gives the
// real canvas behind it; tests give their own.

#include "core/util/json_writer.h"
#include "ui/elements/picking_rules.h"

#include <QImage>
#include <QSize>

#include <vector>

namespace zentile {

class SelectionCanvas
{
public:
    virtual ~SelectionCanvas() = default;

    // Shows the boxes as outlines over the page.
    virtual void set_highlights(const std::vector<NormBox> &boxes) = 0;
    virtual void clear_highlight() = 0;
    // Shows `image` in place of the page image.
    virtual void show_image(const QImage &image) = 0;
    // The size of the image the canvas shows now (the base preview after a load).
    [[nodiscard]] virtual QSize image_size() const = 0;
    // True when any shape is on the canvas (a polygon being drawn included).
    [[nodiscard]] virtual bool has_shapes() const = 0;
    // The records (to_dict) of every shape in canvas order; the shapes leave the
    // canvas, an unfinished polygon's drawing ends, and the canvas reports that
    // its shapes changed and repaints. Empty (nothing reported) when there are none.
    virtual std::vector<Json> take_shapes() = 0;
};

} // namespace zentile
