// Studio preview masks with a scripted document: crops, coverage, member order and
// an entry model that changes while the masks are generated.

#include "core/export/pbr_export.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "support/test_support.h"
#include "ui/studio/preview_masks.h"
#include "ui/studio/studio_layer_model.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

// A 200 x 100 pt page. The black ink covers x 120..159 (opaque black paint, so only
// its coverage can make it white); the element batch covers x 0..99 in white.
class FakeDocument : public ExportDocument
{
public:
    PageSize page_size() override { return {200, 100}; }
    void export_base_texture(const std::optional<NormRect> &roi, int res, const QString &output_path,
                             const QString &projection_type) override
    {
        base_calls++;
        base_roi = roi;
        base_res = res;
        base_projection = projection_type;
        if (fail_base)
            throw Error("no base");
        write_png_file(new_raster(QSize(8, 8), QImage::Format_RGBA8888, RasterFill::opaque_black()),
                       output_path);
    }
    void render_page_rgba(int, const QString &) override {}
    bool export_elements_batch_mask(const QStringList &ids, const QString &output_path, int dpi) override
    {
        batch_ids = ids;
        dpis << dpi;
        QImage img = new_raster(QSize(200, 100), QImage::Format_RGB888);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                img.setPixelColor(x, y, Qt::white);
        write_png_file(img, output_path);
        return true;
    }
    bool export_color_mask(const QString &, const QString &output_path, int dpi) override
    {
        dpis << dpi;
        QImage img = new_raster(QSize(200, 100), QImage::Format_RGBA8888);
        for (int y = 0; y < 100; ++y)
            for (int x = 120; x < 160; ++x)
                img.setPixelColor(x, y, QColor(0, 0, 0, 255));
        write_png_file(img, output_path);
        return false; // the file counts whatever the call reports
    }
    void export_layer_mask(const Json &, const QString &, int) override { throw Error("no layers"); }

    int base_calls = 0;
    std::optional<NormRect> base_roi;
    int base_res = 0;
    QString base_projection;
    bool fail_base = false;
    QStringList batch_ids;
    QList<int> dpis;
};

QStringList names_of(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l)
        out << QString::fromUtf8(s);
    return out;
}

// The id doubles as the name, so an expected file name built from it holds whichever of the two is
// used.
Json entry(const char *type, const char *id)
{
    return Json{{"id", id}, {"name", id}, {"type", type}};
}

Json group_of(const char *name, Json layers)
{
    return Json{{"name", name}, {"layers", std::move(layers)}};
}

StudioLayerModel model_with(const Json &groups)
{
    StudioLayerModel m;
    // The third argument becomes the mask path of the base entry. Tests compare against this fixed
    // path to see whether a base crop replaced it.
    m.set_groups(groups, {}, QStringLiteral("/given/base.png"));
    return m;
}

// The key must exist, since the entry pointer is dereferenced unchecked, and the mask must already
// have been generated.
QImage mask_of(const StudioLayerModel &m, const char *key)
{
    return read_image_file(layer_mask_path(*m.entry(QString::fromUtf8(key))));
}

int at(const QImage &grey, int x, int y)
{
    // Indexes the row by bytes, so x is a pixel position only in an image with one byte per pixel.
    return grey.constScanLine(y)[x];
}

TEST(PreviewMasks, RoiCropsTheGroupMaskAndTheBaseCrop)
{
    const QString dir = test_output_dir();
    FakeDocument doc;
    StudioLayerModel m = model_with(
        Json::array({group_of("Ink", Json::array({entry("Color", "Fill (0.00,0.00,0.00)")}))}));
    CropSpec crop;
    crop.roi = NormRect{0.5, 0.0, 0.5, 1.0};
    generate_preview_masks(m, doc, crop, dir);

    ASSERT_EQ(doc.base_calls, 1);
    ASSERT_TRUE(doc.base_roi.has_value());
    EXPECT_EQ(doc.base_roi->x, 0.5);
    EXPECT_EQ(doc.base_roi->w, 0.5);
    EXPECT_EQ(doc.base_res, 1024);
    EXPECT_EQ(doc.base_projection, QStringLiteral("Planar"));
    EXPECT_EQ(layer_mask_path(*m.entry(kBaseLayerId)), dir + QStringLiteral("/base_color_crop.png"));

    const QImage mask = mask_of(m, "Ink");
    EXPECT_EQ(layer_mask_path(*m.entry(QStringLiteral("Ink"))),
              dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("grp_"), QStringLiteral("Ink")));
    ASSERT_EQ(mask.size(), QSize(100, 100));
    // black paint enters by its coverage: white where the ink lies (page x 120..159)
    EXPECT_EQ(at(mask, 30, 50), 255);
    EXPECT_EQ(at(mask, 10, 50), 0);
    EXPECT_EQ(at(mask, 80, 50), 0);
    EXPECT_TRUE(
        QFileInfo::exists(dir + QLatin1Char('/') +
                          temp_mask_name(QStringLiteral("color_"), QStringLiteral("Fill (0.00,0.00,0.00)"))));
    for (int dpi : doc.dpis)
        EXPECT_EQ(dpi, 72);
}

// A cylindrical product: the base crop is asked for with the product's type, and
// each mask is widened as the export widens it, so both line up with the export.
TEST(PreviewMasks, CylindricalProductWidensTheBaseCropAndTheMasks)
{
    const QString dir = test_output_dir();
    for (const char *type : {"Cylindrical", "cylindrical", "Planar", "Unwrap_uv"}) {
        SCOPED_TRACE(type);
        FakeDocument doc;
        StudioLayerModel m = model_with(
            Json::array({group_of("Ink", Json::array({entry("Color", "Fill (0.00,0.00,0.00)")}))}));
        CropSpec crop;
        crop.roi = NormRect{0.5, 0.0, 0.5, 1.0};
        generate_preview_masks(m, doc, crop, dir, {}, QString::fromUtf8(type));
        EXPECT_EQ(doc.base_projection, QString::fromUtf8(type));
        const bool widened = is_cylindrical(QString::fromUtf8(type));
        const QImage mask = mask_of(m, "Ink");
        // 100 x 100 after the crop; int(100 x pi) = 314 wide with the crop at 107.
        ASSERT_EQ(mask.size(), widened ? QSize(314, 100) : QSize(100, 100));
        const int left = widened ? 107 : 0;
        EXPECT_EQ(at(mask, left + 30, 50), 255);
        EXPECT_EQ(at(mask, left + 10, 50), 0);
        if (widened) {
            EXPECT_EQ(at(mask, 50, 50), 0);
            EXPECT_EQ(at(mask, 260, 50), 0);
        }
    }
}

TEST(PreviewMasks, RoiPastTheEdgeIsClippedAndMultiRoisTakeTheSquare)
{
    FakeDocument doc;
    const Json groups = Json::array(
        {group_of("Elems", Json::array({entry("Element", "elem_2"), entry("Element", "elem_10")}))});

    {
        SCOPED_TRACE("ROI past the right edge");
        StudioLayerModel m = model_with(groups);
        CropSpec crop;
        crop.roi = NormRect{0.25, 0.5, 1.0, 1.0};
        generate_preview_masks(m, doc, crop, test_output_dir());
        EXPECT_EQ(mask_of(m, "Elems").size(), QSize(150, 50));
        EXPECT_EQ(doc.batch_ids, names_of({"elem_2", "elem_10"}));
    }
    {
        SCOPED_TRACE("multi-ROI square, no base crop");
        FakeDocument d2;
        StudioLayerModel m = model_with(groups);
        CropSpec crop;
        crop.multi_rois = {NormRect{0.0, 0.0, 0.25, 0.5}, NormRect{0.25, 0.5, 0.25, 0.5}};
        const QString dir = test_output_dir();
        generate_preview_masks(m, d2, crop, dir);
        EXPECT_EQ(d2.base_calls, 0);
        EXPECT_EQ(layer_mask_path(*m.entry(kBaseLayerId)), QStringLiteral("/given/base.png"));
        const QImage mask = mask_of(m, "Elems");
        EXPECT_EQ(mask.size(), QSize(100, 100));
        EXPECT_EQ(at(mask, 50, 50), 255);
        EXPECT_TRUE(
            QFileInfo::exists(dir + QLatin1Char('/') +
                              temp_mask_name(QStringLiteral("batch_elems_"), QStringLiteral("elem_2elem_10"))));
    }
}

TEST(PreviewMasks, SubtractShapeDarkensAndFailuresLeaveMembersOut)
{
    FakeDocument doc;
    doc.fail_base = true;
    std::vector<std::string> lines;
    set_log_sink([&](const std::string &l) { lines.push_back(l); });
    const Json cut{
        {"type", "rect"},          {"x0", 0.0}, {"y0", 0.0}, {"x1", 0.25}, {"y1", 1.0}, {"fading", 0.0},
        {"blend_mode", "subtract"}};
    StudioLayerModel m = model_with(Json::array(
        {group_of("G",
                  Json::array({Json{{"id", "shape_1"}, {"name", "s"}, {"type", "Shape"}, {"shape_data", cut}},
                               entry("Element", "elem_0"), entry("Layer", "7")}))}));
    generate_preview_masks(m, doc, CropSpec{}, test_output_dir());
    set_log_sink({});

    // the base keeps its path when the crop fails, and says so
    EXPECT_EQ(layer_mask_path(*m.entry(kBaseLayerId)), QStringLiteral("/given/base.png"));
    bool said = false;
    for (const auto &l : lines)
        said = said || l.rfind("[ShaderStudio] Base color crop failed: no base", 0) == 0;
    EXPECT_TRUE(said);

    const QImage mask = mask_of(m, "G");
    ASSERT_EQ(mask.size(), QSize(200, 100));
    EXPECT_EQ(at(mask, 20, 50), 0);   // the subtract shape over the batch
    EXPECT_EQ(at(mask, 80, 50), 255); // batch only
    EXPECT_EQ(at(mask, 150, 50), 0);
}

TEST(PreviewMasks, EntriesThatGoMidwayAreSkippedAndAProductChangeStops)
{
    FakeDocument doc;
    const Json ink = Json::array({entry("Color", "k")});
    StudioLayerModel m = model_with(Json::array({group_of("A", ink), group_of("B", ink), group_of("C", ink)}));
    m.set_entry(QStringLiteral("NoGroup"), Json{{"enabled", true}});
    int calls = 0;
    generate_preview_masks(m, doc, CropSpec{}, test_output_dir(), [&] {
        if (++calls == 1)
            m.remove(QStringLiteral("B"));
        return calls < 3; // the product changes before C
    });
    EXPECT_FALSE(layer_mask_path(*m.entry(QStringLiteral("A"))).isEmpty());
    EXPECT_FALSE(m.has(QStringLiteral("B")));
    EXPECT_TRUE(layer_mask_path(*m.entry(QStringLiteral("C"))).isEmpty());
    EXPECT_TRUE(layer_mask_path(*m.entry(QStringLiteral("NoGroup"))).isEmpty());
}

} // namespace
} // namespace zentile::test
