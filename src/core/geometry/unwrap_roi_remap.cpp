#include "core/geometry/unwrap_roi_remap.h"

#include "core/util/numbers.h"

namespace zentile {

QSize unwrap_roi_raster(const std::optional<PageSize> &page)
{
    if (!page)
        return {2048, 2048};
    const double aspect = page->height > 0.0 ? page->width / page->height : 1.0;
    return {2048, static_cast<int>(py_int(2048.0 / aspect))};
}

std::vector<NormRect> unwrap_rois_in_square(const std::vector<NormRect> &rois,
                                            const std::optional<PageSize> &page)
{
    std::vector<NormRect> out;
    if (rois.empty())
        return out;
    const QSize raster = unwrap_roi_raster(page);
    const double w = raster.width();
    const double h = raster.height();
    const SquareCrop sq = multi_roi_square(rois, raster);
    for (const NormRect &r : rois)
        out.push_back({(r.x * w - sq.crop_x) / sq.side, (r.y * h - sq.crop_y) / sq.side, r.w * w / sq.side,
                       r.h * h / sq.side});
    return out;
}

} // namespace zentile
