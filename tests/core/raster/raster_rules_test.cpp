#include "core/raster/raster_rules.h"

#include <gtest/gtest.h>

using namespace zentile;

namespace {

const PageSize kA4{595.0, 842.0};

} // namespace

TEST(RasterRules, ExportResolutions)
{
    struct Case
    {
        const char *name;
        int res;
        PageSize page;
        std::optional<NormRect> roi;
        int mask_dpi;
        int base_dpi;
    };
    const Case cases[] = {
        {"whole A4 at 1024", 1024, kA4, std::nullopt, 87, 87},
        {"small ROI, large texture clamps at 600", 8192, kA4, NormRect{0.1, 0.1, 0.1, 0.1}, 600, 600},
        {"large page, small texture clamps at 72", 1024, {5000.0, 3000.0}, std::nullopt, 72, 72},
        {"ROI of zero width uses its height", 1024, kA4, NormRect{0.2, 0.2, 0.0, 0.5}, 175, 175},
        {"empty ROI: masks divide by 1, base falls back to the page", 1024, kA4, NormRect{0.5, 0.5, 0.0, 0.0},
         600, 87},
        {"half-width ROI", 2048, kA4, NormRect{0.0, 0.0, 0.5, 0.25}, 495, 495},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(export_mask_dpi(c.res, c.page, c.roi), c.mask_dpi);
        EXPECT_EQ(export_base_dpi(c.res, c.page, c.roi), c.base_dpi);
    }
    EXPECT_EQ(multi_roi_base_dpi(1024, kA4), 87);
    EXPECT_EQ(multi_roi_base_dpi(8192, kA4), 600);
    EXPECT_EQ(multi_roi_base_dpi(512, {2000.0, 900.0}), 72);
}

TEST(RasterRules, PreviewResolutionsClamp)
{
    struct Case
    {
        double width;
        int preview;
        int staging;
    };
    const Case cases[] = {
        {595.0, 247, 123}, {200.0, 450, 150}, {3000.0, 72, 36}, {400.0, 368, 150}, {1500.0, 98, 49}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(combined_preview_dpi({c.width, 500.0}), c.preview);
        EXPECT_EQ(staging_texture_dpi({c.width, 500.0}), c.staging);
    }
    EXPECT_EQ(kStudioPreviewMaskDpi, 72);
    EXPECT_EQ(kBasePreviewDpi, 150);
}

TEST(RasterRules, CanvasSizesTruncateAndNeverSwapAgain)
{
    EXPECT_EQ(page_canvas_size(kA4, 87), QSize(718, 1017));
    EXPECT_EQ(page_canvas_size({595.28, 841.89}, 150), QSize(1240, 1753));
    EXPECT_EQ(page_canvas_size({100.0, 200.0}, 72), QSize(100, 200));
    // A page turned by 90 degrees arrives with its display-space rectangle (already
    // swapped): the canvas follows it as it is.
    EXPECT_EQ(page_canvas_size({842.0, 595.0}, 87), QSize(1017, 718));
    EXPECT_EQ(page_canvas_of_width(kA4, 2048), QSize(2048, 2898));
    EXPECT_EQ(page_canvas_of_width({842.0, 595.0}, 1024), QSize(1024, 723));
}

TEST(RasterRules, RoiCrop)
{
    QImage img = new_raster(QSize(100, 80), QImage::Format_Grayscale8, RasterFill::grey(9));
    struct Case
    {
        const char *name;
        NormRect roi;
        QSize size;
        int outside_pixels; // pixels of the box beyond the raster (they read 0)
    };
    const Case cases[] = {
        {"inside", {0.25, 0.5, 0.5, 0.25}, {50, 20}, 0},
        {"zero width leaves it whole", {0.25, 0.5, 0.0, 0.25}, {100, 80}, 0},
        {"tiny height truncates to 0: whole", {0.25, 0.5, 0.5, 0.01}, {100, 80}, 0},
        {"origin left of and above the page", {-0.1, -0.125, 0.5, 0.5}, {50, 40}, 10 * 40 + 10 * 50 - 10 * 10},
        {"reaching past the right edge", {0.9, 0.0, 0.2, 1.0}, {20, 80}, 10 * 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = crop_to_roi(img, c.roi);
        ASSERT_EQ(out.size(), c.size);
        int zeros = 0;
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                zeros += out.constScanLine(y)[x] == 0;
        EXPECT_EQ(zeros, c.outside_pixels);
    }
    EXPECT_EQ(roi_crop_box({0.25, 0.5, 0.5, 0.25}, QSize(100, 80)), QRect(25, 40, 50, 20));
}

TEST(RasterRules, SquareCropOfTheUnion)
{
    // A union of 0.2 x 0.5 of a 1000 x 800 raster: a 400 x 400 square, the union centred
    // horizontally.
    QImage page(1000, 800, QImage::Format_Grayscale8);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            page.scanLine(y)[x] = uchar((x / 10 + y / 10) % 251);
    const std::vector<NormRect> rois{{0.4, 0.25, 0.1, 0.25}, {0.5, 0.5, 0.1, 0.25}};
    const SquareCrop sq = multi_roi_square(rois, page.size());
    EXPECT_DOUBLE_EQ(sq.side, 400.0);
    EXPECT_DOUBLE_EQ(sq.crop_x, 300.0);
    EXPECT_DOUBLE_EQ(sq.crop_y, 200.0);
    const QImage out = square_crop(page, rois, RasterFill::zero());
    ASSERT_EQ(out.size(), QSize(400, 400));
    EXPECT_EQ(out.constScanLine(0)[0], page.constScanLine(200)[300]);
    EXPECT_EQ(out.constScanLine(399)[399], page.constScanLine(599)[699]);
    EXPECT_TRUE(square_crop(page, {}, RasterFill::zero()) == page);
    EXPECT_TRUE(square_crop(page, {{0.5, 0.5, 0.0, 0.0}}, RasterFill::zero()) == page);
}

TEST(RasterRules, SquareCropReachingOutsideKeepsTheFill)
{
    // Union at the left edge, 100 x 400 of 1000 x 800: the square starts 150 pixels
    // left of the page; an RGBA base keeps opaque black there, a mask 0.
    const QImage page = new_raster(QSize(1000, 800), QImage::Format_RGBA8888, {{200, 100, 50, 255}});
    const std::vector<NormRect> rois{{0.0, 0.0, 0.1, 0.5}};
    const QImage base = square_crop(page, rois, RasterFill::opaque_black());
    ASSERT_EQ(base.size(), QSize(400, 400));
    EXPECT_EQ(base.pixelColor(149, 10), QColor(0, 0, 0, 255));
    EXPECT_EQ(base.pixelColor(150, 10), QColor(200, 100, 50, 255));
    const QImage mask = square_crop(to_grey(page), rois, RasterFill::zero());
    EXPECT_EQ(mask.constScanLine(10)[149], 0);
    EXPECT_NE(mask.constScanLine(10)[150], 0);

    // A crop origin of -10.7 places the page at +10 (truncation toward zero).
    const QImage square_page = new_raster(QSize(1000, 1000), QImage::Format_Grayscale8, RasterFill::grey(255));
    const std::vector<NormRect> thin{{0.0, 0.0, 0.1, 0.1214}};
    const SquareCrop sq = multi_roi_square(thin, square_page.size());
    EXPECT_NEAR(sq.crop_x, -10.7, 1e-9);
    const QImage cut = square_crop(square_page, thin, RasterFill::zero());
    ASSERT_EQ(cut.width(), 121);
    EXPECT_EQ(cut.constScanLine(5)[9], 0);
    EXPECT_EQ(cut.constScanLine(5)[10], 255);
}

TEST(RasterRules, ApplyCropPrefersMultiRois)
{
    const QImage page = new_raster(QSize(100, 100), QImage::Format_Grayscale8, RasterFill::grey(1));
    CropSpec spec;
    EXPECT_EQ(apply_crop(page, spec, {}).size(), QSize(100, 100));
    spec.roi = NormRect{0.0, 0.0, 0.5, 0.2};
    EXPECT_EQ(apply_crop(page, spec, {}).size(), QSize(50, 20));
    spec.multi_rois = {{0.0, 0.0, 0.3, 0.1}};
    EXPECT_EQ(apply_crop(page, spec, {}).size(), QSize(30, 30));
}

TEST(RasterRules, RoiOverhangFillsOrClips)
{
    const QImage page = new_raster(QSize(100, 50), QImage::Format_Grayscale8, RasterFill::grey(7));
    struct Case
    {
        NormRect roi;
        QSize filled;  // the export's crop: the whole box, fill past the page
        QSize clipped; // the preview sites' crop: the box on the page
    };
    const Case cases[] = {
        {{0.9, 0.8, 0.5, 0.5}, {50, 25}, {10, 10}},
        {{-0.2, 0.0, 0.5, 1.0}, {50, 50}, {30, 50}},
        {{0.1, 0.1, 0.0, 0.5}, {100, 50}, {100, 50}}, // no width: whole
        {{1.5, 0.0, 0.2, 0.2}, {20, 10}, {100, 50}},  // off the page: whole when clipped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roi.x);
        const CropSpec spec{c.roi, {}};
        const QImage filled = apply_crop(page, spec, RasterFill::zero(), RoiOverhang::Fill);
        const QImage clipped = apply_crop(page, spec, RasterFill::zero(), RoiOverhang::Clip);
        EXPECT_EQ(filled.size(), c.filled);
        EXPECT_EQ(clipped.size(), c.clipped);
        if (filled.size() == QSize(50, 25)) {
            EXPECT_EQ(filled.pixelColor(20, 5).red(), 0); // past the page
        }
        EXPECT_EQ(clipped.pixelColor(0, 0).red(), 7);
    }
}

TEST(RasterRules, SquareResizeAndFinishing)
{
    const QImage sq = new_raster(QSize(300, 300), QImage::Format_RGBA8888, {{0, 0, 0, 255}});
    EXPECT_EQ(resize_square_to(sq, 300).constBits(), sq.constBits());
    EXPECT_EQ(resize_square_to(sq, 1024).size(), QSize(1024, 1024));
    EXPECT_EQ(resize_square_to(sq, 1024).pixelColor(500, 500), QColor(0, 0, 0, 255));

    const QImage mask = new_raster(QSize(200, 100), QImage::Format_Grayscale8, RasterFill::grey(255));
    CropSpec spec;
    spec.roi = NormRect{0.0, 0.0, 0.5, 1.0};
    const QImage done = crop_and_widen(mask, spec, true);
    ASSERT_EQ(done.size(), QSize(314, 100));
    EXPECT_EQ(done.constScanLine(50)[106], 0);
    EXPECT_EQ(done.constScanLine(50)[107], 255);
    EXPECT_EQ(crop_and_widen(mask, spec, false).size(), QSize(100, 100));
}

TEST(RasterRules, CylindricalWidening)
{
    struct Case
    {
        const char *type;
        bool cylindrical;
    };
    const Case cases[] = {{"Cylindrical", true}, {"cylindrical", true}, {"CYLINDRICAL", true},
                          {"Planar", false},     {"Unwrap_uv", false},  {" cylindrical", false}};
    for (const Case &c : cases)
        EXPECT_EQ(is_cylindrical(QString::fromLatin1(c.type)), c.cylindrical) << c.type;

    const QImage crop_img = new_raster(QSize(100, 30), QImage::Format_RGBA8888, {{9, 9, 9, 255}});
    const QImage wide = widen_cylindrical(crop_img, RasterFill::zero());
    ASSERT_EQ(wide.size(), QSize(314, 30));
    EXPECT_EQ(wide.pixelColor(106, 3), QColor(0, 0, 0, 0));
    EXPECT_EQ(wide.pixelColor(107, 3), QColor(9, 9, 9, 255));
    EXPECT_EQ(wide.pixelColor(206, 3), QColor(9, 9, 9, 255));
    EXPECT_EQ(wide.pixelColor(207, 3), QColor(0, 0, 0, 0));
    const QImage grey = widen_cylindrical(to_grey(crop_img), RasterFill::zero());
    EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.size(), QSize(314, 30));
    EXPECT_EQ(widen_cylindrical(new_raster(QSize(7, 2), QImage::Format_RGB888), {}).width(), 21);
}
