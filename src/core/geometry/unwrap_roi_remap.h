#pragma once
// The multi-ROI rectangles of the canvas converted into the coordinates of the
// multi-ROI square crop, as the box unwrap of the staging tab takes them.

#include "core/raster/raster_rules.h"

#include <optional>
#include <vector>

namespace zentile {

// The page raster of the conversion: 2048 wide and int(2048 / aspect) high (aspect
// width over height, 1.0 when the height is not positive); 2048 x 2048 without a page.
[[nodiscard]] QSize unwrap_roi_raster(const std::optional<PageSize> &page);

// Each rectangle (normalised to the page image) as a rectangle normalised to the
// square that the textures are cropped to, in list order; empty for no rectangles.
// Any thread.
[[nodiscard]] std::vector<NormRect> unwrap_rois_in_square(const std::vector<NormRect> &rois,
                                                          const std::optional<PageSize> &page);

} // namespace zentile
