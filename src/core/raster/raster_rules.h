#pragma once
// Rules that make page rasters line up: render resolutions, canvas sizes, the ROI
// crop, the multi-ROI square crop and cylindrical widening. Pure functions; any thread.

#include "core/raster/image_ops.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace zentile {

inline constexpr double kPi = 3.141592653589793;

// A rectangle normalised to the rendered page image (0..1, y downwards).
struct NormRect
{
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
    bool operator==(const NormRect &) const = default;
};

// Page 0 in display space (the page rectangle as MuPDF bounds it, rotation already
// applied), in points.
struct PageSize
{
    double width = 0.0;
    double height = 0.0;
    [[nodiscard]] double larger_side() const { return width > height ? width : height; }
};

// --- Resolutions --------------------------------------------------------------

// Mask DPI of the export: max(72, min(int(res x 72 / max(L, 1)), 600)), L the larger
// ROI side in points (the page's without an ROI).
[[nodiscard]] int export_mask_dpi(int res, PageSize page, const std::optional<NormRect> &roi);
// Base-texture DPI: as above but L <= 0 is replaced by the page's larger side.
[[nodiscard]] int export_base_dpi(int res, PageSize page, const std::optional<NormRect> &roi);
// Base DPI with multi-ROIs: from the page's larger side.
[[nodiscard]] int multi_roi_base_dpi(int res, PageSize page);
// The combined group preview: max(72, min(int(2048 / page width x 72), 450)).
[[nodiscard]] int combined_preview_dpi(PageSize page);
// The staging texture: max(36, min(int(1024 / page width x 72), 150)).
[[nodiscard]] int staging_texture_dpi(PageSize page);
inline constexpr int kStudioPreviewMaskDpi = 72;
inline constexpr int kBasePreviewDpi = 150;

// The page canvas at dpi: int(width x dpi / 72) x int(height x dpi / 72). The page
// size is the display-space rectangle, so a 90/270 rotation is already in it and no
// second swap happens here.
[[nodiscard]] QSize page_canvas_size(PageSize page, int dpi);
// A canvas `width` pixels wide with the page's aspect: width x int(width / aspect).
[[nodiscard]] QSize page_canvas_of_width(PageSize page, int width);

// --- Crops and widening -----------------------------------------------------

// The ROI crop box of a W x H raster: (int(x W), int(y H), int(w W), int(h H)); an
// empty QRect when its width or height is not above 0.
[[nodiscard]] QRect roi_crop_box(const NormRect &roi, QSize raster);
// Cuts the raster to the ROI box (pixels outside the raster take the fill); the
// raster unchanged when the box is empty.
[[nodiscard]] QImage crop_to_roi(const QImage &img, const NormRect &roi, RasterFill fill = {});

// Geometry of the multi-ROI square over a W x H raster: its real corner and its side.
struct SquareCrop
{
    double crop_x = 0.0;
    double crop_y = 0.0;
    double side = 0.0;
    [[nodiscard]] int int_side() const { return int(side); }
};
[[nodiscard]] SquareCrop multi_roi_square(const std::vector<NormRect> &rois, QSize raster);
// A new s x s raster of the fill with the page pasted at (-int(crop_x), -int(crop_y));
// the raster unchanged when there are no rectangles or int(side) <= 0.
[[nodiscard]] QImage square_crop(const QImage &img, const std::vector<NormRect> &rois, RasterFill fill);

// The square resized to res x res with Lanczos resampling when either side differs
// (sites that need a fixed size); unchanged otherwise.
[[nodiscard]] QImage resize_square_to(const QImage &square, int res);

// The crop a site applies: the square crop when multi-ROIs exist, else the ROI crop
// when there is an ROI, else none.
struct CropSpec
{
    std::optional<NormRect> roi;
    std::vector<NormRect> multi_rois;
};
// Where the ROI box reaches past the raster: those pixels take the fill (the export),
// or the box is clipped to the raster (the preview sites; a box that leaves nothing
// on the raster keeps it whole).
enum class RoiOverhang { Fill, Clip };
[[nodiscard]] QImage apply_crop(const QImage &img, const CropSpec &spec, RasterFill fill,
                                RoiOverhang overhang = RoiOverhang::Fill);

// True when the projection type, lower-cased, is "cylindrical".
[[nodiscard]] bool is_cylindrical(const QString &projection_type);
// The raster widened to int(w x pi) x h, pasted at ((new w - w) // 2, 0) onto the fill.
[[nodiscard]] QImage widen_cylindrical(const QImage &img, RasterFill fill);
// Where widen_cylindrical puts a raster of `raster`'s size, and the size it gives.
struct CylindricalWidening
{
    QSize size;
    QPoint at;
};
[[nodiscard]] CylindricalWidening cylindrical_widening(QSize raster);

// The steps after compositing a group mask: the crop (fill 0), then widening (fill 0)
// when `cylindrical`.
[[nodiscard]] QImage crop_and_widen(const QImage &mask, const CropSpec &spec, bool cylindrical);

} // namespace zentile
