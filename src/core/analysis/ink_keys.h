#pragma once
// Ink keys: the text under which elements that share one paint are grouped.

#include "core/analysis/page_elements.h"

#include <string>
#include <string_view>
#include <vector>

namespace zentile {

// The cut-line layer's name, which is also the ink key of every drawing on it. Base
// textures hide this layer.
inline constexpr std::string_view kCutLineLayer = "ZT_CUT";

// Every component with two decimals (correctly rounded from the stored double,
// exact ties to even), joined by "," without spaces: stored sessions match inks by
// this text. {1, 0, 0} gives "1.00,0.00,0.00".
[[nodiscard]] std::string format_components(const std::vector<double> &components);

// "ZT_CUT" for drawings on the layer "ZT_CUT", else "Fill (..)", "Stroke (..)" or
// "Clipping Path / Invisible".
[[nodiscard]] std::string ink_key_for_drawing(const PageDrawing &drawing);
// "stroke" for the cut lines, else "fill", "stroke" or "clip".
[[nodiscard]] std::string paint_type_for_drawing(const PageDrawing &drawing);
// "Text (r,g,b)" from a packed sRGB colour, each byte divided by 255.
[[nodiscard]] std::string ink_key_for_text(int packed_rgb);
// "Image (xref=<n>)"
[[nodiscard]] std::string ink_key_for_image(int xref);

} // namespace zentile
