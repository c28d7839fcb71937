// The combined group preview and the staging texture over documents built here.

#include "core/masks/group_previews.h"

#include "core/masks/group_mask.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/raster_rules.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/paths.h"
#include "core/util/text.h"

#include "../../support/test_support.h"
#include "preview_documents.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace zentile;
using namespace zentile::test;

namespace {

Json rect_shape(const char *id, double x0, double y0, double x1, double y1, const char *blend)
{
    Json data = Json::object();
    data["type"] = "rect";
    data["x0"] = x0;
    data["y0"] = y0;
    data["x1"] = x1;
    data["y1"] = y1;
    data["fading"] = 0.0;
    data["blend_mode"] = blend;
    return Json{{"id", id}, {"name", "Custom Shape (rect)"}, {"type", "Shape"}, {"shape_data", data}};
}

Json entry(const std::string &id, const char *type)
{
    return Json{{"id", id}, {"name", id}, {"type", type}};
}

uchar at(const QImage &grey, int x, int y)
{
    return grey.constScanLine(y)[x];
}

// A canvas pixel of the 2048 x 1024 preview canvas at page point (px, py).
uchar at_page(const QImage &grey, double px, double py)
{
    return at(grey, int(px / 200.0 * grey.width()), int(py / 100.0 * grey.height()));
}

class GroupPreviews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        d = open_document(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    }
    OpenedDocument<> d;
    RenderHooks hooks;
};

} // namespace

TEST_F(GroupPreviews, CombinedPreviewIsTheComposeOfItsMemberMasks)
{
    const std::string blue = d.element_of(kBlueInk);
    ASSERT_FALSE(blue.empty());
    Json group = Json::object();
    group["name"] = "Gold";
    // Shapes are listed first: the preview still combines batch, inks, then shapes.
    group["layers"] = Json::array({rect_shape("shape_sub", 0.20, 0.30, 0.25, 0.90, "subtract"),
                                   rect_shape("shape_add", 0.05, 0.85, 0.30, 0.95, "add"),
                                   entry(kRedInk, "Color"), entry(blue, "Element")});
    QStringList statuses;
    QStringList logs;
    int pumps = 0;
    hooks.status = [&](const QString &s) { statuses << s; };
    hooks.log_debug = [&](const QString &s) { logs << s; };
    hooks.pump_events = [&] { ++pumps; };

    const CombinedPreview preview = render_combined_preview(*d.doc, group, QStringLiteral("Gold"), {}, hooks);
    ASSERT_EQ(preview.image.size(), QSize(2048, 1024));
    EXPECT_EQ(preview.members, 4);
    EXPECT_EQ(statuses.last(), QStringLiteral("Preview updated: 4 elements composed."));
    EXPECT_TRUE(logs.contains(QStringLiteral("Rendering Group 'Gold' with 4 layers. DPI: 450")));
    EXPECT_GE(pumps, 4);

    // The member files the preview wrote, composed again from disk.
    const QString dir = preview_dir() + QLatin1Char('/');
    const QImage batch = read_image_file(dir + temp_mask_name(QStringLiteral("batch_elems_"), qs(blue)));
    const QImage ink = read_image_file(dir +
                                       temp_mask_name(QStringLiteral("color_"), QString::fromLatin1(kRedInk)));
    const QImage add = read_image_file(dir +
                                       temp_mask_name(QStringLiteral("shape_"), QStringLiteral("shape_add")));
    const QImage sub = read_image_file(dir +
                                       temp_mask_name(QStringLiteral("shape_"), QStringLiteral("shape_sub")));
    ASSERT_FALSE(batch.isNull() || ink.isNull() || add.isNull() || sub.isNull());
    // 450 dpi members of a 200 x 100 point page.
    EXPECT_EQ(ink.width(), 1250);
    QImage expected = new_raster(QSize(2048, 1024), QImage::Format_Grayscale8);
    auto fitted = [&](const QImage &m) {
        return fit_member_by_aspect(member_coverage(m), expected.size(), MemberScaling::Smooth);
    };
    // Batch, inks, then the shapes in group order: the subtract shape before the add
    // shape that overlaps it.
    lighten(expected, fitted(batch));
    lighten(expected, fitted(ink));
    multiply(expected, fitted(sub));
    lighten(expected, fitted(add));
    int differing = 0;
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 2048; ++x)
            differing += at(expected, x, y) != at(preview.image, x, y);
    EXPECT_EQ(differing, 0);

    // What the pixels mean.
    EXPECT_EQ(at_page(preview.image, 30, 60), 255);  // the ink
    EXPECT_EQ(at_page(preview.image, 45, 60), 0);    // the ink under the subtract shape
    EXPECT_EQ(at_page(preview.image, 130, 35), 255); // the element
    EXPECT_EQ(at_page(preview.image, 30, 90), 255);  // the add shape
    EXPECT_EQ(at_page(preview.image, 45, 88), 255);  // the add shape over the subtract shape
    EXPECT_EQ(at_page(preview.image, 180, 20), 0);   // the black ink, not a member
    EXPECT_EQ(at_page(preview.image, 80, 10), 0);
}

TEST_F(GroupPreviews, BlackInkGivesFullCoverage)
{
    Json group{{"name", "Black"}, {"layers", Json::array({entry(kBlackInk, "Color")})}};
    const CombinedPreview preview = render_combined_preview(*d.doc, group, QStringLiteral("Black"), {}, hooks);
    EXPECT_EQ(at_page(preview.image, 180, 20), 255);
    EXPECT_EQ(at_page(preview.image, 30, 60), 0);

    Json product{{"name", "P"}, {"shader_groups", Json::array({group})}};
    const QImage staging = read_image_file(
        generate_staging_texture(*d.doc, product, std::nullopt, std::nullopt, {}, hooks));
    ASSERT_EQ(staging.size(), QSize(1024, 512));
    const QImage grey = to_grey(staging);
    EXPECT_EQ(at(grey, 1024 * 180 / 200, 512 * 20 / 100), 255);
}

TEST_F(GroupPreviews, EmptyGroupGivesTheBlackCanvasUncropped)
{
    Json group{{"name", "Empty"}, {"layers", Json::array()}};
    QStringList logs;
    hooks.log_debug = [&](const QString &s) { logs << s; };
    const CombinedPreview preview = render_combined_preview(*d.doc, group, QStringLiteral("Empty"),
                                                            CropSpec{NormRect{0.1, 0.1, 0.5, 0.5}, {}}, hooks);
    EXPECT_EQ(preview.image.size(), QSize(2048, 1024));
    EXPECT_EQ(preview.members, 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("Group has no layers.")));
}

TEST_F(GroupPreviews, CropsClipToTheCanvasAndSquaresKeepBlack)
{
    Json group{{"name", "Red"}, {"layers", Json::array({entry(kRedInk, "Color")})}};
    struct Case
    {
        const char *what;
        CropSpec crop;
        QSize size;
    };
    const Case cases[] = {
        {"ROI inside", CropSpec{NormRect{0.0, 0.0, 0.5, 0.5}, {}}, QSize(1024, 512)},
        {"ROI past the edge is clipped", CropSpec{NormRect{0.75, 0.5, 0.5, 0.75}, {}}, QSize(512, 512)},
        {"zero-width ROI", CropSpec{NormRect{0.2, 0.2, 0.0, 0.5}, {}}, QSize(2048, 1024)},
        {"multi-ROI square", CropSpec{std::nullopt, {NormRect{0.0, 0.0, 0.1, 1.0}}}, QSize(1024, 1024)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const CombinedPreview p = render_combined_preview(*d.doc, group, QStringLiteral("Red"), c.crop, hooks);
        EXPECT_EQ(p.image.size(), c.size);
    }
    // The square reaches left of the page: black there, the page further right.
    const CombinedPreview sq = render_combined_preview(*d.doc, group, QStringLiteral("Red"),
                                                       CropSpec{std::nullopt, {NormRect{0.1, 0.4, 0.2, 0.4}}},
                                                       hooks);
    ASSERT_EQ(sq.image.size(), QSize(409, 409));
    // Union x 204.8..614.4 (width 409.6), y 409.6..819.2; centred: the square starts at x 204.
    EXPECT_EQ(at(sq.image, 300 - 204, 700 - 409), 255); // the red ink at canvas (300, 700)
}

TEST_F(GroupPreviews, StagingTextureKeepsInkUnderSubtractShapesAndIsWidenedForCylinders)
{
    Json group{{"name", "Gold-Foil!"},
               {"layers",
                Json::array({entry(kRedInk, "Color"), rect_shape("s1", 0.20, 0.30, 0.25, 0.90, "subtract")})}};
    Json product{{"name", "Can"},
                 {"roi", Json::array({0.0, 0.0, 0.5, 1.0})},
                 {"projection_params", Json{{"type", "Cylindrical"}}},
                 {"shader_groups", Json::array({group})}};
    const QString path = generate_staging_texture(*d.doc, product, QStringLiteral("Gold-Foil!"), std::nullopt,
                                                  {}, hooks);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("ZT_Stage_Gold_Foil_.png"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(private_temp_dir()).absoluteFilePath());
    const QImage img = to_grey(read_image_file(path));
    // 1024 x 512, cut to the product's ROI (512 x 512), then widened as the export
    // widens: int(512 x pi) = 1608 wide with the crop at (1608 - 512) // 2 = 548.
    ASSERT_EQ(img.size(), QSize(1608, 512));
    const int left = 548;
    EXPECT_EQ(at(img, left + int(45 / 200.0 * 1024), int(60 / 100.0 * 512)), 255);
    EXPECT_EQ(at(img, left + int(30 / 200.0 * 1024), int(60 / 100.0 * 512)), 255);
    EXPECT_EQ(at(img, left - 10, int(60 / 100.0 * 512)), 0);
    EXPECT_EQ(at(img, left + 512 + 10, int(60 / 100.0 * 512)), 0);
    // The export's rule, called on the unwidened crop, gives the same raster.
    Json planar = product;
    planar["projection_params"]["type"] = "Planar";
    const QImage flat = to_grey(read_image_file(
        generate_staging_texture(*d.doc, planar, QStringLiteral("Gold-Foil!"), std::nullopt, {}, hooks)));
    ASSERT_EQ(flat.size(), QSize(512, 512));
    EXPECT_EQ(to_grey(widen_cylindrical(flat, RasterFill::zero())), img);

    // A group name that is not there: the black canvas, widened.
    const QImage none = to_grey(read_image_file(
        generate_staging_texture(*d.doc, product, QStringLiteral("Nope"), std::nullopt, {}, hooks)));
    ASSERT_EQ(none.size(), QSize(1608, 512));
    EXPECT_EQ(at(none, left + int(30 / 200.0 * 1024), int(60 / 100.0 * 512)), 0);
}

TEST_F(GroupPreviews, StagingTextureWithEmptyGroupsShowsThePage)
{
    Json product{{"name", "Box"},
                 {"shader_groups", Json::array({Json{{"name", "G"}, {"layers", Json::array()}}})}};
    const QString path = generate_staging_texture(*d.doc, product, std::nullopt, NormRect{0.5, 0.0, 0.5, 1.0},
                                                  {}, hooks);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("ZT_Stage_Combined.png"));
    const QImage img = to_rgb(read_image_file(path));
    // The page at 1024 wide, cut to the global ROI (which wins over the product's).
    ASSERT_EQ(img.size(), QSize(512, 512));
    const QColor blue = img.pixelColor(int((130 - 100) / 100.0 * 512), int(35 / 100.0 * 512));
    EXPECT_EQ(blue, QColor(0, 0, 255));
    EXPECT_EQ(img.pixelColor(5, 500), QColor(255, 255, 255));
}

namespace {

// The document, with an element batch that fails.
class FailingBatch : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    QImage render_elements_batch(const QStringList &, int) override { throw Error("engine down"); }
    QImage render_color_mask(const QString &key, int dpi) override
    {
        if (key == QLatin1String(kBlackInk))
            throw Error("bad ink");
        return ExtractorExportDocument::render_color_mask(key, dpi);
    }
    PlacedImage render_elements_batch_part(const QStringList &, int) override { throw Error("engine down"); }
    PlacedImage render_color_mask_part(const QString &key, int dpi) override
    {
        if (key == QLatin1String(kBlackInk))
            throw Error("bad ink");
        return ExtractorExportDocument::render_color_mask_part(key, dpi);
    }
};

} // namespace

TEST_F(GroupPreviews, MemberErrorsDropTheMemberButTheStagingBatchErrorEndsIt)
{
    FailingBatch doc(*d.extractor, *d.colors);
    const std::string blue = d.element_of(kBlueInk);
    Json group{{"name", "G"},
               {"layers",
                Json::array({entry(blue, "Element"), entry(kBlackInk, "Color"), entry(kRedInk, "Color")})}};
    QStringList logs;
    hooks.log_debug = [&](const QString &s) { logs << s; };
    const CombinedPreview p = render_combined_preview(doc, group, QStringLiteral("G"), {}, hooks);
    EXPECT_EQ(p.members, 1);
    EXPECT_TRUE(logs.contains(QStringLiteral("Batch element error: engine down")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Color ") + QString::fromLatin1(kBlackInk) +
                              QStringLiteral(" error: bad ink")));
    EXPECT_EQ(at_page(p.image, 30, 60), 255);

    Json product{{"name", "P"}, {"shader_groups", Json::array({group})}};
    EXPECT_THROW((void)generate_staging_texture(doc, product, std::nullopt, std::nullopt, {}, hooks), Error);

    Json inks{{"name", "I"}, {"layers", Json::array({entry(kBlackInk, "Color"), entry(kRedInk, "Color")})}};
    Json product2{{"name", "P"}, {"shader_groups", Json::array({inks})}};
    logs.clear();
    const QImage img = to_grey(
        read_image_file(generate_staging_texture(doc, product2, std::nullopt, std::nullopt, {}, hooks)));
    EXPECT_TRUE(logs.contains(QStringLiteral("Staging group render error (") + QString::fromLatin1(kBlackInk) +
                              QStringLiteral("): bad ink")));
    EXPECT_EQ(at(img, int(30 / 200.0 * 1024), int(60 / 100.0 * 512)), 255);
}

TEST(GroupPreviewNames, PreviewFileTakesTheSelectorsLastWord)
{
    struct Case
    {
        QString selector;
        QString file;
    };
    const Case cases[] = {
        {QStringLiteral("\U0001F4E6 Red Bottle"), QStringLiteral("Zentile_3D_Preview_Bottle.png")},
        {QStringLiteral("\U0001F4E6 "), QStringLiteral("Zentile_3D_Preview__.png")},
        {QStringLiteral("Gold-Foil!"), QStringLiteral("Zentile_3D_Preview_Gold_Foil_.png")},
        {QString(), QStringLiteral("Zentile_3D_Preview.png")},
        {QStringLiteral("   "), QStringLiteral("Zentile_3D_Preview.png")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector.toStdString());
        EXPECT_EQ(QFileInfo(combined_preview_file(c.selector)).fileName(), c.file);
    }
}
