#pragma once
// Element records made by hand (no PDF) for the source lists, picking and groups,
// and a canvas that records what it is asked to show.

#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "ui/elements/selection_canvas.h"

#include <memory>
#include <string>
#include <vector>

namespace zentile::test {

// Records get ids elem_0, elem_1, ... in the order they are added.
class SyntheticPage
{
public:
    ElementPtr path(const std::string &key, Rect box, const std::string &paint = "fill")
    {
        ElementPtr e = add("path", key, paint);
        PageDrawing d;
        d.type = paint == "stroke" ? "s" : paint == "clip" ? "clip" : "f";
        d.rect = box;
        e->draw_cmd = d;
        return e;
    }
    ElementPtr text(const std::string &key, Rect box, const std::string &text)
    {
        ElementPtr e = add("text", key, "text");
        TextSpan s;
        s.text = text;
        s.bbox = box;
        e->span = s;
        return e;
    }
    ElementPtr image(const std::string &key, Rect box, std::optional<Rect> clipped = {})
    {
        ElementPtr e = add("image", key, "image");
        e->bbox = box;
        e->clipped_bbox = clipped;
        return e;
    }
    [[nodiscard]] std::shared_ptr<ColorExtractor> build() const
    {
        return std::make_shared<ColorExtractor>(records);
    }

    std::vector<ElementPtr> records;

private:
    ElementPtr add(const std::string &type, const std::string &key, const std::string &paint)
    {
        auto e = std::make_shared<ElementRecord>();
        e->type = type;
        e->id = "elem_" + std::to_string(records.size());
        e->color_key = key;
        e->paint_type = paint;
        records.push_back(e);
        return e;
    }
};

class FakeCanvas : public SelectionCanvas
{
public:
    void set_highlights(const std::vector<NormBox> &b) override
    {
        boxes = b;
        ++set_calls;
    }
    void clear_highlight() override
    {
        boxes.clear();
        ++clear_calls;
    }
    void show_image(const QImage &image) override
    {
        shown = image;
        ++shown_count;
    }
    QSize image_size() const override { return size; }
    bool has_shapes() const override { return !shapes.empty(); }
    std::vector<Json> take_shapes() override
    {
        std::vector<Json> out = std::move(shapes);
        shapes.clear();
        if (!out.empty())
            ++shapes_taken;
        return out;
    }

    std::vector<NormBox> boxes;
    int set_calls = 0;
    int clear_calls = 0;
    QImage shown;
    int shown_count = 0;
    QSize size;
    std::vector<Json> shapes;
    int shapes_taken = 0;
};

} // namespace zentile::test
