#pragma once
// SelectionCanvas over the workspace's InteractiveLabel.

#include "ui/elements/selection_canvas.h"

namespace zentile {

class InteractiveLabel;

class LabelSelectionCanvas : public SelectionCanvas
{
public:
    explicit LabelSelectionCanvas(InteractiveLabel &label) : _label(label) {}

    void set_highlights(const std::vector<NormBox> &boxes) override;
    void clear_highlight() override;
    void show_image(const QImage &image) override;
    [[nodiscard]] QSize image_size() const override;
    [[nodiscard]] bool has_shapes() const override;
    std::vector<Json> take_shapes() override;

    // The boxes last shown (the label draws its own copy).
    [[nodiscard]] const std::vector<NormBox> &highlights() const { return _highlights; }

private:
    InteractiveLabel &_label;
    std::vector<NormBox> _highlights;
};

} // namespace zentile
