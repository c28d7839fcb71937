#pragma once
// What a pick, a marquee and the two kinds of highlight take from the page
// analysis: plain functions over the element records and page 0's size, no widgets.

#include "core/analysis/page_elements.h"
#include "core/raster/raster_rules.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace zentile {

class ColorExtractor;

// A highlight box (x0, y0, x1, y1) normalised to the page image.
using NormBox = std::array<double, 4>;

// Picking works on single elements ("ELEMENTS" tab) or on whole inks ("INKS / COLORS").
enum class PickMode { elements, inks };

// The most boxes the ink highlights collect before the walk stops; the box that
// crosses the limit is still shown, so at most kInkHighlightCap + 1.
inline constexpr std::size_t kInkHighlightCap = 3000;

// An element's own box for marquees and ink highlights: a path's drawing box, a
// text's span box; none for images and anything else.
[[nodiscard]] std::optional<Rect> own_box(const ElementRecord &element);

// A page box divided by the page's width and height.
[[nodiscard]] NormBox normalised_box(const Rect &box, PageSize page);

// What a marquee with normalised corners (ordered, not clamped) takes: in ink mode
// the ink keys, in element mode the element ids, each once, in element order. A
// candidate (get_elements_in_rect) whose own box is larger than half the page, or
// than ten times the marquee when the marquee has an area, is dropped; images have
// no own box, so ink mode keeps their inks and element mode never takes them.
[[nodiscard]] std::vector<std::string> marquee_picks(const ColorExtractor &colors, PickMode mode, PageSize page,
                                                     double nx1, double ny1, double nx2, double ny2);

// The ink highlights: for each key in order, its bucket's own boxes in bucket order,
// normalised; the walk stops once more than `cap` boxes are collected.
[[nodiscard]] std::vector<NormBox> ink_highlight_boxes(const ColorExtractor &colors,
                                                       const std::vector<std::string> &keys, PageSize page,
                                                       std::size_t cap = kInkHighlightCap);

// The element highlights: the effective box of each id that names an element and
// has one, normalised, in id order, without a cap.
[[nodiscard]] std::vector<NormBox> element_highlight_boxes(const ColorExtractor &colors,
                                                           const std::vector<std::string> &ids, PageSize page);

} // namespace zentile
