#pragma once
// Typed records of the page analysis: page drawings, text spans, image placements,
// element records and ink buckets. All boxes are in MuPDF's display space (points,
// y downwards, page rotation applied).

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentile {

struct Point
{
    double x = 0, y = 0;
    bool operator==(const Point &) const = default;
};

struct Rect
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Rect &) const = default;
    [[nodiscard]] double width() const { return x1 - x0; }
    [[nodiscard]] double height() const { return y1 - y0; }
    // width times height; 0 for an empty or inverted box
    [[nodiscard]] double area() const { return (x1 > x0 && y1 > y0) ? (x1 - x0) * (y1 - y0) : 0.0; }
    // x0 <= x < x1 and y0 <= y < y1 (MuPDF's point-in-rect rule)
    [[nodiscard]] bool contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Quad
{
    Point ul, ur, ll, lr;
    bool operator==(const Quad &) const = default;
};

// One segment of a page drawing.
struct PathItem
{
    enum class Kind { line, curve, rect, quad };
    Kind kind = Kind::line;
    // line: p[0] start, p[1] end; curve: start, control 1, control 2, end;
    // rect: its four corners in drawing order
    std::array<Point, 4> p{};
    Rect rect; // rect items
    Quad quad; // quad items, drawn ul, ll, lr, ur
    bool operator==(const PathItem &) const = default;

    // "l", "c", "re" or "qu"
    [[nodiscard]] const char *kind_name() const;
};

// One vector path of the page as the line-art device reports it.
struct PageDrawing
{
    std::string type; // "f" fill, "s" stroke, "fs" fill and stroke, "clip"
    std::vector<PathItem> items;
    Rect rect; // box of the transformed points (control points included, stroke width not)
    std::optional<std::vector<double>> fill;  // RGB components in 0..1
    std::optional<std::vector<double>> color; // stroke colour, RGB
    std::optional<double> fill_opacity;
    std::optional<double> stroke_opacity;
    std::optional<double> width;
    std::optional<std::array<int, 3>> line_cap; // start, dash, end
    std::optional<double> line_join;
    std::optional<bool> close_path;
    std::optional<std::string> dashes; // "[ 3 2 ] 0"; "[] 0" when solid
    bool even_odd = false;
    std::string layer; // innermost optional-content layer in force, "" when none
    bool operator==(const PageDrawing &) const = default;
};

// One span of the page's structured text.
struct TextSpan
{
    std::string text; // UTF-8
    Point origin;
    double size = 0;
    Rect bbox;
    int color = 0; // sRGB packed 0xRRGGBB
    std::string font;
    int flags = 0;
    Point dir{1, 0}; // unit direction of the span's line (the baseline), y downwards
    bool operator==(const TextSpan &) const = default;
};

// One image placement of the page.
struct ImagePlacement
{
    Rect bbox;
    int width = 0; // pixels
    int height = 0;
    int xref = 0; // object number of the image, 0 when it cannot be tied to one
    // every page image with the same pixels (the same object, or the same digest)
    std::vector<int> same_pixels;
    bool operator==(const ImagePlacement &) const = default;
};

// An element record of the analysis. Shared: ink buckets and the element list hold
// the same records.
struct ElementRecord
{
    std::string type;                          // "path", "image" or "text"
    std::string id;                            // "elem_<n>"
    std::string color_key;                     // the ink key
    std::string paint_type;                    // "fill", "stroke", "clip", "image" or "text"
    std::optional<PageDrawing> draw_cmd;       // path
    std::optional<Rect> bbox;                  // image
    std::optional<std::string> linked_clip_id; // image, once linked to a clip
    std::optional<Rect> clipped_bbox;          // image, visible part once linked or corrected
    std::optional<TextSpan> span;              // text
    int xref = 0;                              // image: its object number
};

using ElementPtr = std::shared_ptr<ElementRecord>;

// The elements of one ink; count always equals items.size().
struct ColorBucket
{
    int count = 0;
    std::vector<ElementPtr> items;
};

} // namespace zentile
