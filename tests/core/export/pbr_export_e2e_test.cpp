// The export over a real document: a PDF with three inks, a text, an image and a
// cut-line layer, a model with two groups, and the readers of what it writes.

#include "core/export/pbr_export.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "core/export/extractor_export_document.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_ops.h"
#include "core/raster/raster_rules.h"
#include "core/util/text.h"
#include "core/util/zt_worker.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"
#include "../../support/validators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace zentile;
using namespace zentile::test;

namespace {

// Ink name in the form ColorExtractor reports for the "1 0 0 rg" fill. It serves as both id and
// name of a Color entry, and the preview loop passes it to export_color_mask, so it must match the
// fill in the page content.
const char *kRed = "Fill (1.00,0.00,0.00)";
const double kPageW = 200.0, kPageH = 100.0;

// Red, blue and a green stroke; a black text; an image; a magenta cut line on ZT_CUT.
QString build_label_pdf(const QString &path)
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    const int image = b.add_image(8, 8, 250, 200, 40);
    const int cut = b.add_layer("ZT_CUT");
    b.set_layer_order("[ " + std::to_string(cut) + " 0 R ]");
    PdfPageSpec page;
    page.width = kPageW;
    page.height = kPageH;
    page.content = "1 0 0 rg 10 10 60 80 re f\n"          // x 10..70, y 10..90
                   "0 0 1 rg 80 10 30 30 re f\n"          // x 80..110, y 60..90 (display)
                   "0 0.6 0 RG 3 w 120 85 m 190 85 l S\n" // y 15 (display)
                   "q 30 0 0 20 160 10 cm /Im1 Do Q\n"    // x 160..190, y 70..90 (display)
                   "BT /F1 20 Tf 0 0 0 rg 120 40 Td (ZT) Tj ET\n"
                   "/OC /L1 BDC 1 0 1 RG 2 w 15 8 170 84 re S EMC\n";
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", image}};
    page.properties = {{"L1", cut}};
    b.add_page(page);
    return b.save(path);
}

// A square prism: group "Label" (four sides) and group "Cap" (the top).
const char *kModel = R"(# prism
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v -1 2 -1
v 1 2 -1
v 1 2 1
v -1 2 1
vn 0 1 0
g Label
f 1 2 6 5
f 2 3 7 6
f 3 4 8 7
f 4 1 5 8
g Cap
f 5 6 7 8
)";

// Everything one test needs, over one label document. The colour extractor is built from the
// extractor's document and is declared after it, so it is destroyed first.
struct Fixture
{
    QString dir;
    std::unique_ptr<AIExtractor> extractor;
    std::unique_ptr<ColorExtractor> colors;
    QString model;
    std::string image_id;
};

Fixture make_fixture()
{
    Fixture f;
    f.dir = test_output_dir();
    const QString pdf = build_label_pdf(f.dir + QStringLiteral("/label.pdf"));
    f.extractor = std::make_unique<AIExtractor>(pdf);
    f.colors = std::make_unique<ColorExtractor>(f.extractor->doc);
    // Takes the id from the analysis because the Varnish layer must name the element as the
    // extractor does. The page holds one image; with none, the id stays empty.
    for (const auto &e : f.colors->elements)
        if (e->type == "image")
            f.image_id = e->id;
    f.model = write_file(f.dir + QStringLiteral("/prism.obj"), kModel);
    return f;
}

Json group_entry(const char *type, const std::string &id, const std::string &name)
{
    return Json{{"id", id}, {"name", name}, {"type", type}};
}

// Gold Foil: the red ink minus the page's left quarter (x < 50 pt); Varnish: the image.
Json make_layers(const Fixture &f)
{
    Json shape = group_entry("Shape", "shape_00c0ffee", "Custom Shape (rect)");
    shape["shape_data"] =
        Json{{"type", "rect"},          {"x0", 0.0}, {"y0", 0.0}, {"x1", 0.25}, {"y1", 1.0}, {"fading", 0.0},
             {"blend_mode", "subtract"}};
    Json gold{{"name", "Gold Foil"},
              {"metallic", 1.0},
              {"roughness", 0.3},
              {"opacity", 1.0},
              {"diffuse_rgb", Json::array({212, 175, 55})}};
    gold["group"] = Json{{"name", "Gold Foil"},
                         {"layers", Json::array({group_entry("Color", kRed, kRed), shape})}};
    Json varnish{{"name", "Varnish"},
                 {"metallic", 0.0},
                 {"roughness", 0.1},
                 {"opacity", 1.0},
                 {"diffuse_rgb", Json::array({255, 255, 255})}};
    varnish["group"] = Json{{"name", "Varnish"},
                            {"layers",
                             Json::array({group_entry("Element", f.image_id, "Image " + f.image_id)})}};
    return Json::array({gold, varnish});
}

// Where a page point lands in the single-ROI cylindrical textures.
struct TextureMap
{
    // Pixel size of the whole page render, before the crop to the ROI.
    QSize render;
    QRect crop;
    // Width of the margin left of the crop after the texture was widened by pi; 0 means no
    // widening.
    int offset_x = 0;
    // Scales the point to the page render, moves it into the crop and then past the left margin.
    // With a 400 x 200 render, a crop at (20, 10) that is 360 wide and an offset of 385, the point
    // (62, 50) gives render pixel (124, 100) and texture pixel (489, 90).
    [[nodiscard]] QPoint at(double px, double py) const
    {
        const int rx = int(px / kPageW * render.width());
        const int ry = int(py / kPageH * render.height());
        return {rx - crop.x() + offset_x, ry - crop.y()};
    }
};

// After the grey conversion the three channels are equal, so red is the mask level whatever format
// the PNG was read in.
int grey(const QImage &img, QPoint p)
{
    return to_grey(img).pixelColor(p).red();
}

QColor rgba(const QImage &img, QPoint p)
{
    return to_rgba(img).pixelColor(p);
}

// Counts pixels near the cut line's pure magenta. The thresholds leave out the other page colours:
// the image (250, 200, 40) fails on blue, and red and blue each lack one of the two channels. An
// edge pixel half blended with white has green near 128 and is not counted either.
int magenta_pixels(const QImage &img)
{
    const QImage rgb = to_rgba(img);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            n += c.red() > 180 && c.blue() > 180 && c.green() < 120;
        }
    return n;
}

// Runs external readers over the written scene. A missing tool prints a note and leaves the test
// passing, so a machine without it checks less. An ASSERT in here returns from this helper only,
// not from the calling test.
void expect_readers_accept(const QString &scene, bool extras)
{
    QStringList usda = {scene + QStringLiteral("/scene.usda"), scene + QStringLiteral("/source_geo.usda")};
    QStringList objs = {scene + QStringLiteral("/source.obj")};
    // The extras go last in both lists, so counts[0] stays the label and counts[1] is the extras
    // model.
    if (extras) {
        usda << scene + QStringLiteral("/extras_geo.usda");
        objs << scene + QStringLiteral("/extras.obj");
    }
    if (node_validators_missing().isEmpty()) {
        for (const UsdCheck &u : run_usdcheck(usda)) {
            EXPECT_TRUE(u.layer_ok) << u.file.toStdString() << ": " << u.error.toStdString();
            // A layer that parses but holds no mesh would otherwise pass.
            EXPECT_FALSE(u.meshes.empty()) << u.file.toStdString();
        }
        const auto mtlx = run_mtlxcheck({scene + QStringLiteral("/Label_Shader.mtlx")});
        // Guards the index on the next line; on failure the Blender check is skipped too.
        ASSERT_EQ(mtlx.size(), 1u);
        EXPECT_TRUE(mtlx[0].valid) << mtlx[0].error.toStdString();
    } else {
        std::printf("tinyusdz/MaterialX checks skipped: %s\n", u8(node_validators_missing()).c_str());
    }
    if (blender_missing().isEmpty()) {
        const auto counts = run_blender_obj_import(objs);
        ASSERT_EQ(counts.size(), size_t(objs.size()));
        EXPECT_TRUE(counts[0].imported);
        // The Label group is four quads, so 4 faces and 4 x 4 = 16 corners, each of which needs a
        // UV.
        EXPECT_EQ(counts[0].faces, 4);
        EXPECT_EQ(counts[0].uv_loops, 16) << "baked UVs on every label corner";
        if (extras) {
            EXPECT_TRUE(counts[1].imported);
            // The Cap group is the single top quad.
            EXPECT_EQ(counts[1].faces, 1);
        }
    } else {
        std::printf("Blender check skipped: %s\n", u8(blender_missing()).c_str());
    }
}

PbrExportOptions options_for(const Fixture &f, const QString &scene)
{
    PbrExportOptions o;
    o.roi_rect_data = NormRect{0.05, 0.05, 0.9, 0.9};
    o.res_val = 256;
    o.scene_dir_override = scene;
    o.projection_type = QStringLiteral("Cylindrical");
    o.projection_params = Json{{"type", "Cylindrical"}, {"axis", "+Y"},    {"scale_u", 1.0}, {"scale_v", 1.0},
                               {"rotation", 0.0},       {"offset_x", 0.0}, {"offset_y", 0.0}};
    o.uv_source_mode = QStringLiteral("Custom");
    o.obj_source_path = f.model;
    o.asset_name = QStringLiteral("Prism");
    o.selected_groups = QStringList{QStringLiteral("Label")};
    o.dcc_target = QStringLiteral("Universal");
    return o;
}

} // namespace

TEST(PbrExportEndToEnd, CylindricalProductWritesTheCompleteFolder)
{
    Fixture f = make_fixture();
    ASSERT_FALSE(f.image_id.empty());
    Json layers = make_layers(f);
    const QString scene = f.dir + QStringLiteral("/Prism");
    std::vector<std::pair<QString, int>> messages;
    PbrExportOptions o = options_for(f, scene);
    o.status_callback = [&](const QString &m, int p) { messages.emplace_back(m, p); };
    ASSERT_EQ(export_pbr_scene_v2(*f.extractor, *f.colors, layers, o), scene);

    // Sizes: the ROI of the page render at the base DPI, widened by pi.
    const PageSize page{kPageW, kPageH};
    const int dpi = export_base_dpi(256, page, o.roi_rect_data);
    TextureMap map;
    map.render = render_page(*f.extractor->doc, dpi, false).size();
    map.crop = roi_crop_box(*o.roi_rect_data, map.render);
    const int widened = int(map.crop.width() * kPi);
    map.offset_x = (widened - map.crop.width()) / 2;
    const QImage base(scene + QStringLiteral("/textures/base.png"));
    ASSERT_EQ(base.size(), QSize(widened, map.crop.height()));
    ASSERT_TRUE(base.hasAlphaChannel());

    for (const char *file :
         {"textures/mask_Gold_Foil.png", "textures/mask_Varnish.png", "source.obj", "extras.obj",
          "source_geo.usda", "extras_geo.usda", "scene.usda", "Label_Shader.mtlx", "Label_Recipe.json"})
        EXPECT_TRUE(QFileInfo(scene + QLatin1Char('/') + QString::fromUtf8(file)).size() > 0) << file;
    EXPECT_EQ(QDir(scene + QStringLiteral("/.tmp_masks")).entryList({QStringLiteral("grpmask_*.png")}).size(),
              2);
    EXPECT_FALSE(QFileInfo::exists(scene + QStringLiteral("/textures/base.png.tmp.png")));

    // Masks: red minus the subtracted quarter; the image box; nothing in the margins.
    const QImage gold(scene + QStringLiteral("/textures/mask_Gold_Foil.png"));
    const QImage varnish(scene + QStringLiteral("/textures/mask_Varnish.png"));
    ASSERT_EQ(gold.size(), base.size());
    ASSERT_EQ(varnish.size(), base.size());
    EXPECT_EQ(grey(gold, map.at(62, 50)), 255) << "red right of the shape";
    EXPECT_EQ(grey(gold, map.at(30, 50)), 0) << "red under the subtract shape";
    EXPECT_EQ(grey(gold, map.at(95, 75)), 0) << "blue ink";
    EXPECT_EQ(grey(gold, QPoint(2, base.height() / 2)), 0) << "widened margin";
    EXPECT_EQ(grey(varnish, map.at(175, 80)), 255) << "image element";
    EXPECT_EQ(grey(varnish, map.at(62, 50)), 0);

    // base.png: the page colours, cut out by the masks, no cut line.
    EXPECT_EQ(rgba(base, map.at(62, 50)).alpha(), 255);
    EXPECT_GT(rgba(base, map.at(62, 50)).red(), 240);
    EXPECT_EQ(rgba(base, map.at(175, 80)).alpha(), 255);
    EXPECT_EQ(rgba(base, map.at(30, 50)).alpha(), 0);
    EXPECT_EQ(rgba(base, map.at(95, 75)).alpha(), 0);
    EXPECT_EQ(magenta_pixels(base), 0);

    // The layers carry their textures; the recipe and MaterialX name them.
    EXPECT_EQ(layers[0]["_tex_name"], "mask_Gold_Foil.png");
    EXPECT_EQ(layers[1]["_tex_name"], "mask_Varnish.png");
    const QByteArray recipe = read_file(scene + QStringLiteral("/Label_Recipe.json"));
    EXPECT_TRUE(recipe.contains("./textures/mask_Varnish.png"));
    EXPECT_TRUE(recipe.contains("\"Cap\""));
    EXPECT_TRUE(read_file(scene + QStringLiteral("/Label_Shader.mtlx")).contains("mask_Gold_Foil.png"));

    bool extras_message = false;
    for (const auto &[m, p] : messages)
        extras_message |= m == QStringLiteral("  \u2192 extras.obj written (1 extra group(s): ['Cap'])");
    EXPECT_TRUE(extras_message);
    EXPECT_EQ(messages.back().second, -1);

    expect_readers_accept(scene, true);
}

// Two ROIs go into one square texture of the requested resolution, so the probes need their own
// mapping in place of TextureMap.
TEST(PbrExportEndToEnd, MultiRoiSquaresBaseAndMasksWithoutCutLines)
{
    Fixture f = make_fixture();
    Json layers = make_layers(f);
    const QString scene = f.dir + QStringLiteral("/Box");
    PbrExportOptions o = options_for(f, scene);
    // These are x, y, width and height. The union runs from 0.05 to 0.5 + 0.45 = 0.95 across and
    // from 0.1 to 0.9 down, so width is the longer side in points too: 180 against 80.
    o.multi_rois = {{0.05, 0.1, 0.4, 0.8}, {0.5, 0.1, 0.45, 0.8}};
    // Planar, so that masks and base.png share the square's geometry (a cylindrical
    // product's masks are widened inside the square).
    o.projection_type = QStringLiteral("Planar");
    export_pbr_scene_v2(*f.extractor, *f.colors, layers, o);

    const QImage base(scene + QStringLiteral("/textures/base.png"));
    ASSERT_EQ(base.size(), QSize(256, 256));
    for (const char *mask : {"/textures/mask_Gold_Foil.png", "/textures/mask_Varnish.png"})
        EXPECT_EQ(QImage(scene + QString::fromUtf8(mask)).size(), QSize(256, 256)) << mask;
    EXPECT_FALSE(QFileInfo::exists(scene + QStringLiteral("/textures/base.png.full.png")));
    EXPECT_EQ(magenta_pixels(base), 0) << "the cut line is hidden in the multi-ROI render too";
    // The square spans the union's width (0.05..0.95 of the page), centred vertically:
    // the red ink right of the shape is in, with alpha.
    const double side = 0.9 * kPageW;
    // The union's centre is at 10 + 40 = 50 pt, and half the 180 pt side above it puts the top
    // edge at -40 pt. The point (62, 50) then maps to x = 52 / 180 * 256 = 73 and y = 90 / 180 *
    // 256 = 128.
    const double top = 0.1 * kPageH + 0.8 * kPageH / 2 - side / 2;
    const QPoint red(int((62 - 0.05 * kPageW) / side * 256), int((50 - top) / side * 256));
    EXPECT_EQ(rgba(base, red).alpha(), 255);
    EXPECT_GT(rgba(base, red).red(), 240);
    // Outside the page the square is opaque black before the cut-out (alpha 0 after).
    EXPECT_EQ(rgba(base, QPoint(128, 2)).red(), 0);
}

// The export on the worker while the GUI thread keeps rendering previews of the
// same document; run under ThreadSanitizer by scripts/run-tests.sh.
TEST(PbrExportConcurrency, ExportOnWorkerWhileGuiThreadRenders)
{
    Fixture f = make_fixture();
    Json layers = make_layers(f);
    const QString scene = f.dir + QStringLiteral("/Concurrent");
    const QString previews = f.dir + QStringLiteral("/previews");
    QDir().mkpath(previews);
    PbrExportOptions o = options_for(f, scene);

    std::atomic<bool> running{true};
    ZTWorker worker([&](const ProgressCallback &progress_cb) -> QVariant {
        PbrExportOptions mine = o;
        mine.status_callback = progress_cb;
        return QVariant(export_pbr_scene_v2(*f.extractor, *f.colors, layers, mine));
    });
    QString result, failure;
    int progress = 0;
    QObject receiver;
    QObject::connect(&worker, &ZTWorker::progress, &receiver, [&](const QString &, int) { ++progress; });
    QObject::connect(&worker, &ZTWorker::finished, &receiver, [&](const QVariant &v) {
        result = v.toString();
        running = false;
    });
    QObject::connect(&worker, &ZTWorker::error, &receiver, [&](const QString &m) {
        failure = m;
        running = false;
    });
    worker.start();

    int renders = 0, renders_during_export = 0;
    ExtractorExportDocument gui_doc(*f.extractor, *f.colors);
    while (running || renders < 3) {
        renders_during_export += worker.isRunning();
        const QImage page = render_page(*f.extractor->doc, 72, true);
        ASSERT_EQ(page.size(), QSize(200, 100));
        ASSERT_TRUE(
            gui_doc.export_color_mask(QString::fromUtf8(kRed), previews + QStringLiteral("/ink.png"), 72));
        ASSERT_TRUE(gui_doc.export_elements_batch_mask({QString::fromStdString(f.image_id)},
                                                       previews + QStringLiteral("/batch.png"), 72));
        ++renders;
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(worker.wait(120000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(result, scene);
    EXPECT_GT(progress, 10);
    EXPECT_GE(renders, 3);
    EXPECT_GE(renders_during_export, 2) << "the GUI thread rendered while the export ran";
    // The shared document's cut line is visible again after the export.
    EXPECT_GT(magenta_pixels(render_page(*f.extractor->doc, 72, false)), 0);
    EXPECT_EQ(magenta_pixels(QImage(scene + QStringLiteral("/textures/base.png"))), 0);
}
