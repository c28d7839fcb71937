#include "core/analysis/ink_keys.h"

#include "core/util/numbers.h"

namespace zentile {

std::string format_components(const std::vector<double> &components)
{
    std::string out;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i)
            out += ",";
        out += format_fixed(components[i], 2);
    }
    return out;
}

std::string ink_key_for_drawing(const PageDrawing &drawing)
{
    // The layer is tested first, so a cut line keeps its key whatever its paint. A drawing with
    // both fill and stroke goes by its fill.
    if (drawing.layer == kCutLineLayer)
        return std::string(kCutLineLayer);
    if (drawing.fill)
        return "Fill (" + format_components(*drawing.fill) + ")";
    if (drawing.color)
        return "Stroke (" + format_components(*drawing.color) + ")";
    return "Clipping Path / Invisible";
}

std::string paint_type_for_drawing(const PageDrawing &drawing)
{
    if (drawing.layer == kCutLineLayer)
        return "stroke";
    if (drawing.fill)
        return "fill";
    if (drawing.color)
        return "stroke";
    return "clip";
}

std::string ink_key_for_text(int packed_rgb)
{
    const std::vector<double> rgb{((packed_rgb >> 16) & 0xFF) / 255.0, ((packed_rgb >> 8) & 0xFF) / 255.0,
                                  (packed_rgb & 0xFF) / 255.0};
    return "Text (" + format_components(rgb) + ")";
}

std::string ink_key_for_image(int xref)
{
    return "Image (xref=" + std::to_string(xref) + ")";
}

} // namespace zentile
