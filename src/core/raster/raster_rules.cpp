#include "core/raster/raster_rules.h"

#include "core/util/text.h"

#include <algorithm>
#include <limits>

namespace zentile {

namespace {

// int() of a real, saturated so that absurd inputs cannot overflow.
int trunc_int(double v)
{
    // Only NaN differs from itself; it becomes 0, which clamp_dpi then lifts to its lower limit.
    if (!(v == v))
        return 0;
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int clamp_dpi(double v, int lo, int hi)
{
    // Truncates before clamping, so an infinite quotient from a zero page side saturates and ends
    // at hi.
    return std::max(lo, std::min(trunc_int(v), hi));
}

double roi_larger_side(PageSize page, const std::optional<NormRect> &roi)
{
    if (!roi)
        return page.larger_side();
    return std::max(roi->w * page.width, roi->h * page.height);
}

} // namespace

int export_mask_dpi(int res, PageSize page, const std::optional<NormRect> &roi)
{
    const double l = roi_larger_side(page, roi);
    // The floor of 1 point keeps an ROI without area from dividing by zero. On a 600 x 800 page an
    // ROI 0.5 wide and 0.25 high measures 300 x 200, so res 1024 gives 73728 / 300 = 245.
    return clamp_dpi(res * 72.0 / std::max(l, 1.0), 72, 600);
}

int export_base_dpi(int res, PageSize page, const std::optional<NormRect> &roi)
{
    double l = roi_larger_side(page, roi);
    // Unlike the mask rule, an ROI without area falls back to the whole page here: res 1024 on an
    // 800 point side gives 92, not 600.
    if (l <= 0.0)
        l = page.larger_side();
    return clamp_dpi(res * 72.0 / l, 72, 600);
}

int multi_roi_base_dpi(int res, PageSize page)
{
    return clamp_dpi(res * 72.0 / page.larger_side(), 72, 600);
}

int combined_preview_dpi(PageSize page)
{
    return clamp_dpi(2048.0 / page.width * 72.0, 72, 450);
}

int staging_texture_dpi(PageSize page)
{
    return clamp_dpi(1024.0 / page.width * 72.0, 36, 150);
}

QSize page_canvas_size(PageSize page, int dpi)
{
    return {trunc_int(page.width * dpi / 72.0), trunc_int(page.height * dpi / 72.0)};
}

QSize page_canvas_of_width(PageSize page, int width)
{
    // A page without height counts as square, which avoids a division by zero.
    const double aspect = page.height > 0.0 ? page.width / page.height : 1.0;
    return {width, trunc_int(width / aspect)};
}

QRect roi_crop_box(const NormRect &roi, QSize raster)
{
    // Corner and size are truncated separately, so the right edge can fall short of int((x + w) *
    // W): x = w = 0.25 on 10 pixels gives corner 2 and width 2, ending at 4 rather than 5.
    const int cx = trunc_int(roi.x * raster.width());
    const int cy = trunc_int(roi.y * raster.height());
    const int cw = trunc_int(roi.w * raster.width());
    const int ch = trunc_int(roi.h * raster.height());
    if (cw <= 0 || ch <= 0)
        return {};
    return {cx, cy, cw, ch};
}

QImage crop_to_roi(const QImage &img, const NormRect &roi, RasterFill fill)
{
    const QRect box = roi_crop_box(roi, img.size());
    if (box.isEmpty())
        return img;
    return crop(img, box, fill);
}

SquareCrop multi_roi_square(const std::vector<NormRect> &rois, QSize raster)
{
    SquareCrop sq;
    if (rois.empty())
        return sq;
    const double w = raster.width();
    const double h = raster.height();
    // Starts from the first rectangle, since starting at 0 would pull the raster's corner into the
    // bounds.
    double min_x = rois[0].x * w, min_y = rois[0].y * h;
    double max_x = (rois[0].x + rois[0].w) * w, max_y = (rois[0].y + rois[0].h) * h;
    for (const NormRect &r : rois) {
        min_x = std::min(min_x, r.x * w);
        min_y = std::min(min_y, r.y * h);
        max_x = std::max(max_x, (r.x + r.w) * w);
        max_y = std::max(max_y, (r.y + r.h) * h);
    }
    const double bw = max_x - min_x;
    const double bh = max_y - min_y;
    sq.side = std::max(bw, bh);
    // Centres the shorter axis in the square. Bounds x 100..500, y 0..200 give side 400 and crop_y
    // = 0 - (400 - 200) / 2 = -100, a corner above the raster.
    sq.crop_x = min_x - (sq.side - bw) / 2.0;
    sq.crop_y = min_y - (sq.side - bh) / 2.0;
    return sq;
}

QImage square_crop(const QImage &img, const std::vector<NormRect> &rois, RasterFill fill)
{
    if (rois.empty())
        return img;
    const SquareCrop sq = multi_roi_square(rois, img.size());
    const int s = trunc_int(sq.side);
    if (s <= 0)
        return img;
    QImage out = new_raster(QSize(s, s), to_data_format(img).format(), fill);
    // A negative corner becomes a positive paste offset: crop_y -100 puts the image at row 100 and
    // leaves the fill above it.
    paste(out, img, QPoint(-trunc_int(sq.crop_x), -trunc_int(sq.crop_y)));
    return out;
}

QImage resize_square_to(const QImage &square, int res)
{
    if (res <= 0 || square.size() == QSize(res, res))
        return square;
    return resize_lanczos(square, QSize(res, res));
}

QImage apply_crop(const QImage &img, const CropSpec &spec, RasterFill fill, RoiOverhang overhang)
{
    if (!spec.multi_rois.empty())
        return square_crop(img, spec.multi_rois, fill);
    if (!spec.roi)
        return img;
    if (overhang == RoiOverhang::Fill)
        return crop_to_roi(img, *spec.roi, fill);
    const QRect box = roi_crop_box(*spec.roi, img.size()) & img.rect();
    return box.isEmpty() ? img : crop(img, box, fill);
}

bool is_cylindrical(const QString &projection_type)
{
    return py_lower(projection_type) == QStringLiteral("cylindrical");
}

QImage widen_cylindrical(const QImage &img, RasterFill fill)
{
    if (img.isNull())
        return img;
    const CylindricalWidening wide = cylindrical_widening(img.size());
    QImage out = new_raster(wide.size, to_data_format(img).format(), fill);
    paste(out, img, wide.at);
    return out;
}

CylindricalWidening cylindrical_widening(QSize raster)
{
    const int w = raster.width();
    const int nw = trunc_int(w * kPi);
    return {QSize(nw, raster.height()), QPoint((nw - w) / 2, 0)};
}

QImage crop_and_widen(const QImage &mask, const CropSpec &spec, bool cylindrical)
{
    const QImage cut = apply_crop(mask, spec, RasterFill::zero());
    return cylindrical ? widen_cylindrical(cut, RasterFill::zero()) : cut;
}

} // namespace zentile
