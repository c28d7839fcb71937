// The export pipeline over a scripted document: mask reuse and regeneration,
// compositing order, master alpha, the model split and the progress messages.
// The end-to-end test over a real PDF is in pbr_export_e2e_test.cpp.

#include "core/export/pbr_export.h"

#include "core/export/model_split.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include "../../support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// The one ink key that export_color_mask() renders; for other keys it returns false. The tests use
// this same text as both id and name of their Color entries, so a change here reaches both sides
// at once.
const char *kRed = "Fill (1.00,0.00,0.00)";

// A 200 x 100 pt page: the left half red, the right half white. Ink "red" covers
// the left half, the element batch the right quarter; layer masks fail.
class ScriptedDocument : public ExportDocument
{
public:
    // page_rgba() repeats these figures as a literal. Both must change together, or the page
    // renders and the masks no longer share one canvas size.
    PageSize page_size() override { return {200.0, 100.0}; }

    // Renders the opaque page at the base DPI, then cuts it to roi if there is one; an empty crop
    // box leaves the whole page. Widening for a cylinder sits inside that branch, so without a roi
    // this texture is not widened. ASSERT_TRUE leaves the function on failure, which compiles here
    // only because it returns void.
    void export_base_texture(const std::optional<NormRect> &roi, int res, const QString &out,
                             const QString &projection_type) override
    {
        calls.push_back(QStringLiteral("base"));
        // The call is already logged at this point, but no file has been written, so the exporter
        // meets an error with the output folder still lacking base.png.
        if (fail_base)
            throw Error("base render failed");
        QImage img = page_rgba(export_base_dpi(res, page_size(), roi), false);
        if (roi) {
            const QRect box = roi_crop_box(*roi, img.size());
            if (!box.isEmpty()) {
                img = crop(img, box);
                if (is_cylindrical(projection_type))
                    img = widen_cylindrical(img, RasterFill::zero());
            }
        }
        ASSERT_TRUE(img.save(out));
    }

    void render_page_rgba(int dpi, const QString &out) override
    {
        calls.push_back(QStringLiteral("page_rgba"));
        ASSERT_TRUE(page_rgba(dpi, true).save(out));
    }

    // The ids only go into the log: each batch gives the same mask, black with the right quarter
    // white. On a canvas 200 pixels wide that is columns 150 to 199. The result is true only if
    // the file could be saved.
    bool export_elements_batch_mask(const QStringList &ids, const QString &out, int dpi) override
    {
        calls.push_back(QStringLiteral("batch ") + ids.join(QLatin1Char(',')));
        QImage img = new_raster(page_canvas_size(page_size(), dpi), QImage::Format_RGB888);
        QPainter p(&img);
        p.fillRect(QRectF(img.width() * 0.75, 0, img.width() * 0.25, img.height()), Qt::white);
        p.end();
        return img.save(out);
    }

    // An unknown key returns false and writes nothing. For the known key the left half is painted
    // with full alpha, and the rest keeps the fill that new_raster() gives.
    bool export_color_mask(const QString &key, const QString &out, int dpi) override
    {
        calls.push_back(QStringLiteral("ink ") + key);
        if (key != QString::fromUtf8(kRed))
            return false;
        QImage img = new_raster(page_canvas_size(page_size(), dpi), QImage::Format_RGBA8888);
        QPainter p(&img);
        // Black paint: the mask must come from coverage, not from grey.
        p.fillRect(QRectF(0, 0, img.width() * 0.5, img.height()), Qt::black);
        p.end();
        return img.save(out);
    }

    // Throws after logging, so the exporter must turn the failure into a warning and go on with
    // the layer's other entries. The id is logged as JSON text: the number 7 gives "layer 7",
    // while a string would keep its quotes.
    void export_layer_mask(const Json &id, const QString &, int) override
    {
        calls.push_back(QStringLiteral("layer ") + qs(id.dump()));
        throw Error("layer render failed");
    }

    // Source of both page renders. With alpha the right half stays fully transparent; without it
    // the ground is opaque white. The red half is the same in both, so the two differ only where
    // nothing is painted.
    QImage page_rgba(int dpi, bool alpha) const
    {
        QImage img = new_raster(page_canvas_size({200.0, 100.0}, dpi), QImage::Format_RGBA8888,
                                alpha ? RasterFill::zero() : RasterFill{{255, 255, 255, 255}});
        QPainter p(&img);
        p.fillRect(QRectF(0, 0, img.width() * 0.5, img.height()), Qt::red);
        p.end();
        return img;
    }

    // Calls in the order they came in. The tests look for the prefix "ink " and for the exact text
    // "page_rgba", so the wording of these entries is part of the checks.
    std::vector<QString> calls;
    bool fail_base = false;
};

Json entry(const char *type, const std::string &id, const std::string &name)
{
    return Json{{"id", id}, {"name", name}, {"type", type}};
}

Json shape_entry(double x0, double y0, double x1, double y1, const char *blend)
{
    Json e = entry("Shape", "shape_0000abcd", "Custom Shape (rect)");
    e["shape_data"] = Json{{"type", "rect"}, {"x0", x0},      {"y0", y0},           {"x1", x1},
                           {"y1", y1},       {"fading", 0.0}, {"blend_mode", blend}};
    return e;
}

Json layer(const std::string &name, Json entries, double opacity = 1.0)
{
    Json l{{"name", name},
           {"metallic", 0.0},
           {"roughness", 0.2},
           {"opacity", opacity},
           {"diffuse_rgb", Json::array({200, 150, 100})}};
    l["group"] = Json{{"name", name}, {"layers", std::move(entries)}};
    return l;
}

struct Capture
{
    std::vector<std::pair<QString, int>> messages;
    // The callback holds a pointer to this object, so a Capture must not be moved and must outlive
    // the export call that reports to it.
    ProgressCallback cb()
    {
        return [this](const QString &m, int p) { messages.emplace_back(m, p); };
    }
    [[nodiscard]] bool has(const QString &m) const
    {
        for (const auto &e : messages)
            if (e.first == m)
                return true;
        return false;
    }
    // Returns the percent of the first message with exactly this text. No match gives -100, which
    // cannot be confused with the -1 of messages that carry no percent.
    [[nodiscard]] int percent_of(const QString &m) const
    {
        for (const auto &e : messages)
            if (e.first == m)
                return e.second;
        return -100;
    }
};

// Four faces in three groups: two textured ones in Label, one in Cap and one in default. Faces
// number the vertices from the start of the file and Cap uses vertex 6, so a file with Cap alone
// still needs all six v lines.
const char *kModel = R"(mtllib m.mtl
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
v 0 0 1
v 1 0 1
vt 0 0
vt 1 0
vt 1 1
g Label
usemtl paper
f 1/1 2/2 3/3
f 1/1 3/3 4/3
g Cap
usemtl metal
f 2 6 5
g default
f 1 2 5
)";

// fx and fy run from 0 to 1 over the first to the last pixel, so 1.0 stays inside the image, and
// the product is truncated. With a width of 64, 0.58 reads column 36 (0.58 * 63 = 36.54). In grey
// all three channels are equal, so red is enough.
int grey_at(const QImage &img, double fx, double fy)
{
    const QImage g = to_grey(img);
    return g.pixelColor(int(fx * (g.width() - 1)), int(fy * (g.height() - 1))).red();
}

int alpha_at(const QImage &img, double fx, double fy)
{
    return QImage(img)
        .convertToFormat(QImage::Format_RGBA8888)
        .pixelColor(int(fx * (img.width() - 1)), int(fy * (img.height() - 1)))
        .alpha();
}

int face_count(const QString &path)
{
    int n = 0;
    for (const QByteArray &line : read_file(path).split('\n'))
        n += line.startsWith("f ");
    return n;
}

} // namespace

TEST(PbrExport, MasksAreComposedCutOutAndCopied)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    Json layers = Json::array();
    // red ink + batch, then a subtract shape over the top half: bottom-left and the
    // right quarter's bottom stay.
    layers.push_back(
        layer("Gold Foil", Json::array({entry("Color", kRed, kRed), entry("Element", "elem_3", "x"),
                                        shape_entry(0.0, 0.0, 1.0, 0.5, "subtract")})));
    layers.push_back(layer("Varnish", Json::array({entry("Element", "elem_1", "a")}), 0.5));
    layers.push_back(layer("Empty", Json::array()));
    layers.push_back(
        layer("Broken", Json::array({entry("Layer", "7", "Layer 7"), entry("Color", kRed, kRed)})));
    layers[3]["group"]["layers"][0]["id"] = 7;

    PbrExportOptions o;
    o.res_val = 256;
    o.scene_dir_override = dir + QStringLiteral("/P");
    Capture cap;
    o.status_callback = cap.cb();
    const QString scene = export_pbr_scene_v2(doc, layers, o);
    ASSERT_EQ(scene, dir + QStringLiteral("/P"));

    // Reference size: the base render of the whole page at the base DPI.
    const QImage base(scene + QStringLiteral("/textures/base.png"));
    ASSERT_FALSE(base.isNull());
    EXPECT_TRUE(base.hasAlphaChannel());
    const QSize ref = base.size();
    EXPECT_EQ(ref, page_canvas_size({200, 100}, export_base_dpi(256, {200, 100}, std::nullopt)));

    const QImage gold(scene + QStringLiteral("/textures/mask_Gold_Foil.png"));
    ASSERT_EQ(gold.size(), ref);
    EXPECT_EQ(grey_at(gold, 0.2, 0.8), 255) << "black ink enters by coverage";
    EXPECT_EQ(grey_at(gold, 0.2, 0.2), 0) << "subtract shape clears the top";
    EXPECT_EQ(grey_at(gold, 0.9, 0.8), 255) << "element batch";
    EXPECT_EQ(grey_at(gold, 0.6, 0.8), 0);

    // Opacity 0.5 limits base.png's alpha to 127 while the texture keeps 255.
    const QImage varnish(scene + QStringLiteral("/textures/mask_Varnish.png"));
    EXPECT_EQ(grey_at(varnish, 0.9, 0.2), 255);
    EXPECT_EQ(alpha_at(base, 0.9, 0.2), 127);
    EXPECT_EQ(alpha_at(base, 0.2, 0.8), 255);
    EXPECT_EQ(alpha_at(base, 0.6, 0.5), 0);
    // Colour channels stay where alpha is 0.
    EXPECT_EQ(
        QImage(base).convertToFormat(QImage::Format_RGBA8888).pixelColor(int(0.6 * ref.width()), 50).green(),
        255);

    // The empty layer is skipped; the broken layer keeps its other entry.
    EXPECT_TRUE(cap.has(QStringLiteral("  [WARN] No mask for 'Empty', skipping.")));
    EXPECT_FALSE(layers[2].contains("_tex_name"));
    EXPECT_TRUE(cap.has(QStringLiteral("  [WARN] mask render failed for Layer 7: layer render failed")));
    EXPECT_EQ(grey_at(QImage(scene + QStringLiteral("/textures/mask_Broken.png")), 0.2, 0.5), 255);

    // Records changed in place; final masks and member masks in .tmp_masks.
    EXPECT_EQ(qs(layers[0]["_tex_name"].get<std::string>()), QStringLiteral("mask_Gold_Foil.png"));
    EXPECT_EQ(qs(layers[0]["mask_path"].get<std::string>()),
              scene + QStringLiteral("/.tmp_masks/") +
                  temp_mask_name(QStringLiteral("grpmask_"), QStringLiteral("Gold Foil")));
    EXPECT_TRUE(
        QFileInfo::exists(scene + QStringLiteral("/.tmp_masks/") +
                          temp_mask_name(QStringLiteral("pbr_batch_"), QStringLiteral("BATCH_elem_3"))));
    EXPECT_TRUE(QFileInfo::exists(scene + QStringLiteral("/.tmp_masks/") +
                                  temp_mask_name(QStringLiteral("pbr_"), QString::fromUtf8(kRed))));

    // Progress: the fixed percents, four layers at 20, 32, 45, 57, done without one.
    EXPECT_EQ(cap.percent_of(QStringLiteral("Rendering base texture\u2026")), 5);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Generating/verifying masks\u2026")), 20);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Processing layer 'Gold Foil'...")), 20);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Processing layer 'Varnish'...")), 32);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Processing layer 'Empty'...")), 45);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Processing layer 'Broken'...")), 57);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Applying master alpha mask to base texture\u2026")), 75);
    EXPECT_EQ(cap.percent_of(QStringLiteral("Writing scene.usda (layered material)\u2026")), 85);
    EXPECT_EQ(cap.percent_of(
                  QStringLiteral("Generating Universal Material Export (MaterialX + JSON Recipe)\u2026")),
              95);
    EXPECT_EQ(cap.messages.back().first, QStringLiteral("\u2705 PBR v2 export done \u2192 ") + scene);
    EXPECT_EQ(cap.messages.back().second, -1);
    EXPECT_TRUE(cap.has(QStringLiteral("  \u2192 generated final mask pipeline for 'Gold Foil': ") +
                        QString::number(ref.width()) + QStringLiteral("\u00d7") +
                        QString::number(ref.height())));

    // No model: no OBJ files, but the scene and material files.
    EXPECT_FALSE(QFileInfo::exists(scene + QStringLiteral("/source.obj")));
    EXPECT_FALSE(QFileInfo::exists(scene + QStringLiteral("/extras.obj")));
    for (const char *f : {"/scene.usda", "/Label_Shader.mtlx", "/Label_Recipe.json"})
        EXPECT_TRUE(QFileInfo::exists(scene + QString::fromUtf8(f))) << f;
    const QByteArray recipe = read_file(scene + QStringLiteral("/Label_Recipe.json"));
    EXPECT_TRUE(recipe.contains("mask_Gold_Foil.png"));
    EXPECT_FALSE(recipe.contains("Empty"));
}

TEST(PbrExport, GivenMaskIsReusedOrRegenerated)
{
    const QString dir = test_output_dir();
    struct Case
    {
        const char *name;
        bool entries;
        int mask_side;       // 0: no file
        bool garbage;        // a file that is not an image
        const char *message; // expected info message, or nullptr for none
        bool reused;
    };
    const Case cases[] = {
        {"no entries, mask", false, 40, false, "  [INFO] No source layers for 'L', using existing mask.", true},
        {"entries, mask at res", true, 64, false,
         "  [INFO] Mask for 'L' already matches target resolution (64x64), reusing.", true},
        {"entries, other size", true, 40, false, "  [INFO] Regenerating mask for 'L' to ensure 64x64 quality.",
         false},
        {"entries, no file", true, 0, false, nullptr, false},
        {"entries, not an image", true, 40, true, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDocument doc;
        const QString given = dir + QStringLiteral("/given_") + QString::number(&c - cases) +
                              QStringLiteral(".png");
        if (c.garbage) {
            write_file(given, "not a png");
        } else if (c.mask_side > 0) {
            // White on the right half: distinguishable from the red ink (left half).
            QImage m = new_raster(QSize(c.mask_side, c.mask_side), QImage::Format_Grayscale8);
            QPainter p(&m);
            p.fillRect(QRectF(c.mask_side / 2.0, 0, c.mask_side / 2.0, c.mask_side), Qt::white);
            p.end();
            ASSERT_TRUE(m.save(given));
        }
        Json layers = Json::array(
            {layer("L", c.entries ? Json::array({entry("Color", kRed, kRed)}) : Json::array())});
        layers[0]["mask_path"] = u8(given);
        PbrExportOptions o;
        o.res_val = 64;
        o.projection_type = QStringLiteral("Cylindrical");
        o.scene_dir_override = dir + QStringLiteral("/S") + QString::number(&c - cases);
        Capture cap;
        o.status_callback = cap.cb();
        export_pbr_scene_v2(doc, layers, o);
        int infos = 0;
        for (const auto &m : cap.messages)
            infos += m.first.startsWith(QStringLiteral("  [INFO]"));
        EXPECT_EQ(infos, c.message ? 1 : 0);
        if (c.message) {
            EXPECT_TRUE(cap.has(QString::fromUtf8(c.message)));
        }
        EXPECT_EQ(cap.has(QStringLiteral("  \u2192 using existing mask for 'L'")), c.reused);
        bool rendered = false;
        for (const QString &call : doc.calls)
            rendered |= call.startsWith(QStringLiteral("ink "));
        EXPECT_EQ(rendered, !c.reused);

        // Cylindrical: the mask content is widened (centre third only), then fitted to base.png.
        const QImage base(o.scene_dir_override + QStringLiteral("/textures/base.png"));
        const QImage mask(o.scene_dir_override + QStringLiteral("/textures/mask_L.png"));
        ASSERT_EQ(mask.size(), base.size());
        EXPECT_EQ(grey_at(mask, 0.05, 0.5), 0) << "widened margin";
        EXPECT_EQ(grey_at(mask, 0.95, 0.5), 0) << "widened margin";
        if (c.reused) {
            EXPECT_EQ(grey_at(mask, 0.58, 0.5), 255);
        } else {
            EXPECT_EQ(grey_at(mask, 0.42, 0.5), 255);
        }
    }
}

TEST(PbrExport, WithoutMasksBaseIsTransparent)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    Json layers = Json::array();
    PbrExportOptions o;
    o.res_val = 128;
    o.scene_dir_override = dir;
    export_pbr_scene_v2(doc, layers, o);
    const QImage base =
        QImage(dir + QStringLiteral("/textures/base.png")).convertToFormat(QImage::Format_RGBA8888);
    int max_alpha = 0;
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x)
            max_alpha = std::max(max_alpha, base.pixelColor(x, y).alpha());
    EXPECT_EQ(max_alpha, 0);
    EXPECT_EQ(base.pixelColor(2, 2).red(), 255);
}

TEST(PbrExport, ModelIsSplitIntoLabelAndExtras)
{
    const QString dir = test_output_dir();
    const QString model = write_file(dir + QStringLiteral("/model.obj"), kModel);
    struct Case
    {
        const char *name;
        std::optional<QStringList> selected;
        QString uv_mode;
        int source_faces;
        bool extras;
        const char *extras_message;
    };
    const Case cases[] = {
        {"exact selection", QStringList{QStringLiteral("Label")}, QStringLiteral("Original"), 2, true,
         "  \u2192 extras.obj written (1 extra group(s): ['Cap'])"},
        {"no selection copies whole", std::nullopt, QStringLiteral("Original"), 4, false, nullptr},
        // Exact match for the copy, normalised for the extras: no face kept, Cap still extra.
        {"case differs", QStringList{QStringLiteral("label")}, QStringLiteral("Original"), 0, true,
         "  \u2192 extras.obj written (1 extra group(s): ['Cap'])"},
        {"custom bake", QStringList{QStringLiteral("Label")}, QStringLiteral("Custom"), 2, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDocument doc;
        Json layers = Json::array();
        PbrExportOptions o;
        o.res_val = 64;
        o.scene_dir_override = dir + QStringLiteral("/S") + QString::number(&c - cases);
        o.obj_source_path = model;
        o.selected_groups = c.selected;
        o.uv_source_mode = c.uv_mode;
        o.projection_params = Json{{"type", "Planar"}, {"axis", "+Z"}};
        o.mesh_data.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
        o.mesh_data.face_vertex_counts = {3};
        o.mesh_data.face_vertex_indices = {0, 1, 2};
        Capture cap;
        o.status_callback = cap.cb();
        export_pbr_scene_v2(doc, layers, o);
        const QString src = o.scene_dir_override + QStringLiteral("/source.obj");
        ASSERT_TRUE(QFileInfo::exists(src));
        EXPECT_EQ(face_count(src), c.source_faces);
        // The model's m.mtl is not exported: no OBJ of the folder names it.
        for (const QString &obj : {src, o.scene_dir_override + QStringLiteral("/extras.obj")}) {
            if (QFileInfo::exists(obj)) {
                const QByteArray text = read_file(obj);
                EXPECT_FALSE(text.contains("mtllib")) << u8(obj);
                EXPECT_TRUE(text.contains("usemtl ")) << u8(obj);
            }
        }
        EXPECT_FALSE(QFileInfo::exists(o.scene_dir_override + QStringLiteral("/m.mtl")));
        EXPECT_EQ(QFileInfo::exists(o.scene_dir_override + QStringLiteral("/extras.obj")), c.extras);
        EXPECT_EQ(QFileInfo::exists(o.scene_dir_override + QStringLiteral("/extras_geo.usda")), c.extras);
        if (c.extras_message) {
            EXPECT_TRUE(cap.has(QString::fromUtf8(c.extras_message)));
        }
        if (c.extras) {
            const QByteArray extras = read_file(o.scene_dir_override + QStringLiteral("/extras.obj"));
            EXPECT_EQ((QByteArrayLiteral("\n") + extras).count("\nv "), 6);
            EXPECT_TRUE(extras.contains("f 2 6 5"));
            EXPECT_FALSE(extras.contains("f 1/1"));
            EXPECT_TRUE(extras.contains("usemtl paper")) << "material lines stay";
        }
        if (c.uv_mode == QStringLiteral("Custom")) {
            EXPECT_TRUE(cap.has(QStringLiteral("Baking Custom UV Projection into source.obj...")));
            EXPECT_GT(read_file(src).count("\nvt "), 3);
        }
        // Without faces the scene falls back to the studio's mesh.
        const QByteArray usda = read_file(o.scene_dir_override + QStringLiteral("/scene.usda"));
        EXPECT_TRUE(usda.contains("faceVertexCounts")) << c.name;
    }
    EXPECT_TRUE(read_file(model).startsWith("mtllib m.mtl")) << "the model itself is left as it was";
}

TEST(PbrExport, MultiRoiSquaresEverythingToRes)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    Json layers = Json::array({layer("Ink", Json::array({entry("Color", kRed, kRed)}))});
    PbrExportOptions o;
    o.res_val = 96;
    o.scene_dir_override = dir;
    o.projection_type = QStringLiteral("Cylindrical");
    o.multi_rois = {{0.1, 0.1, 0.2, 0.3}, {0.3, 0.1, 0.2, 0.3}};
    Capture cap;
    o.status_callback = cap.cb();
    export_pbr_scene_v2(doc, layers, o);
    const QImage base(dir + QStringLiteral("/textures/base.png"));
    EXPECT_EQ(base.size(), QSize(96, 96));
    EXPECT_EQ(QImage(dir + QStringLiteral("/textures/mask_Ink.png")).size(), QSize(96, 96));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/textures/base.png.full.png")));
    EXPECT_NE(std::find(doc.calls.begin(), doc.calls.end(), QStringLiteral("page_rgba")), doc.calls.end());
    bool size_message = false;
    for (const auto &m : cap.messages)
        size_message |= m.first.startsWith(QStringLiteral("  \u2192 base.png (")) &&
                        m.first.endsWith(QStringLiteral(" KB)"));
    EXPECT_TRUE(size_message);
}

// The folders are made before the base render, the masks and material files after it. A throw
// there must reach the caller and leave the textures folder in place, no shader file, and a layer
// record without mask_path.
TEST(PbrExport, FailureStopsAtItsStepAndKeepsWhatWasWritten)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    doc.fail_base = true;
    Json layers = Json::array({layer("Ink", Json::array({entry("Color", kRed, kRed)}))});
    PbrExportOptions o;
    o.scene_dir_override = dir + QStringLiteral("/P");
    EXPECT_THROW(export_pbr_scene_v2(doc, layers, o), Error);
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/P/textures")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/P/Label_Shader.mtlx")));
    EXPECT_FALSE(layers[0].contains("mask_path"));
}

TEST(PbrExport, BadShapeRecordIsSkippedWithWarning)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    Json bad = shape_entry(0, 0, 1, 1, "add");
    // Without x1 the rectangle cannot be built. The ink entry that follows must still reach the
    // mask, so a bad record costs only itself and not the whole layer.
    bad["shape_data"].erase("x1");
    Json layers = Json::array({layer("S", Json::array({bad, entry("Color", kRed, kRed)}))});
    PbrExportOptions o;
    o.res_val = 64;
    o.scene_dir_override = dir;
    Capture cap;
    o.status_callback = cap.cb();
    export_pbr_scene_v2(doc, layers, o);
    bool warned = false;
    for (const auto &m : cap.messages)
        warned |= m.first.startsWith(QStringLiteral("  [WARN] Shape mask fallback failed: "));
    EXPECT_TRUE(warned);
    EXPECT_EQ(grey_at(QImage(dir + QStringLiteral("/textures/mask_S.png")), 0.2, 0.5), 255);
}

TEST(PbrExport, SmallHelpers)
{
    EXPECT_EQ(layer_progress_percent(29, 50), 48);
    EXPECT_EQ(layer_progress_percent(0, 0), 20);
    EXPECT_EQ(layer_progress_percent(3, 4), 57);
    EXPECT_EQ(file_size_text(QStringLiteral("/nonexistent/file")), QStringLiteral("?"));
    EXPECT_EQ(py_repr_text(QStringLiteral("Cap")), QStringLiteral("'Cap'"));
    EXPECT_EQ(py_repr_text(QStringLiteral("it's")), QStringLiteral("\"it's\""));
    EXPECT_EQ(extra_group_names({QStringLiteral("Label_Front"), QStringLiteral("Cap")},
                                {QStringLiteral("label front")}),
              QStringList{QStringLiteral("Cap")});
    EXPECT_TRUE(extra_group_names({QStringLiteral("Cap")}, {}).isEmpty());
}

// Two products on the worker, each in its share of the bar; the second fails at its
// base texture: one error, no finished, the first product's folder complete.
TEST(PbrExport, SecondProductFailureOnWorkerKeepsFirstFolder)
{
    const QString dir = test_output_dir();
    ScriptedDocument first_doc, second_doc;
    second_doc.fail_base = true;
    ScriptedDocument *docs[] = {&first_doc, &second_doc};
    // The job uses dir and docs by reference while it runs on the worker, so these locals must
    // stay alive until wait() has returned.
    auto worker = std::make_unique<ZTWorker>([&](const ProgressCallback &progress_cb) -> QVariant {
        for (int i = 0; i < 2; ++i) {
            progress_cb(QStringLiteral("Exporting: P") + QString::number(i + 1) + QStringLiteral(" (") +
                            QString::number(i + 1) + QStringLiteral("/2)..."),
                        progress_window(i, 2).base);
            Json layers = Json::array({layer("Ink", Json::array({entry("Color", kRed, kRed)}))});
            PbrExportOptions o;
            o.res_val = 64;
            o.scene_dir_override = dir + QStringLiteral("/P") + QString::number(i + 1);
            o.status_callback = relay_progress(progress_cb, progress_window(i, 2));
            export_pbr_scene_v2(*docs[i], layers, o);
        }
        return QVariant(dir);
    });
    std::vector<std::pair<QString, int>> progress;
    std::vector<QString> errors;
    int finished = 0;
    // Lives in the test's thread. As context of the connections it makes Qt queue signals emitted
    // on the worker thread, so the lists below are filled in this thread and need no lock.
    QObject receiver;
    QObject::connect(worker.get(), &ZTWorker::progress, &receiver,
                     [&](const QString &m, int p) { progress.emplace_back(m, p); });
    QObject::connect(worker.get(), &ZTWorker::finished, &receiver, [&](const QVariant &) { ++finished; });
    QObject::connect(worker.get(), &ZTWorker::error, &receiver, [&](const QString &m) { errors.push_back(m); });
    worker->start();
    ASSERT_TRUE(worker->wait(60000));
    // The queued signals are delivered only here; without this call the lists would still be empty
    // after wait().
    QCoreApplication::processEvents();

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], QStringLiteral("base render failed"));
    EXPECT_EQ(finished, 0);
    for (const char *f : {"/P1/textures/base.png", "/P1/textures/mask_Ink.png", "/P1/scene.usda",
                          "/P1/Label_Shader.mtlx", "/P1/Label_Recipe.json"})
        EXPECT_TRUE(QFileInfo::exists(dir + QString::fromUtf8(f))) << f;
    // The second product stops in the same state as a single failed export: the folder exists, the
    // base texture does not.
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/P2/textures")).isDir());
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/P2/textures/base.png")));

    // The bar: product 1 in 0..50, product 2 from 50; messages alone stay -1.
    std::vector<int> percents;
    for (const auto &[m, p] : progress)
        if (p >= 0)
            percents.push_back(p);
    const std::vector<int> expected = {0, 2, 10, 10, 37, 42, 47, 50, 52};
    // Each export percent is halved and cut, then moved to its product's start: 5, 20, 20, 75, 85,
    // 95 become 2, 10, 10, 37, 42, 47. The 0 and 50 are the "Exporting" messages, and 50 + 2 = 52
    // is the base message of the failing product.
    EXPECT_EQ(percents, expected);
    EXPECT_EQ(progress.back().first, QStringLiteral("Rendering base texture\u2026"));
    int done_percent = 0;
    for (const auto &[m, p] : progress)
        if (m.startsWith(QStringLiteral("\u2705 PBR v2 export done")))
            done_percent = p;
    // The -1 must pass through unscaled. Starting from 0 makes the check fail as well if the done
    // message never arrived.
    EXPECT_EQ(done_percent, -1);
}

// In this mode source.obj is written from mesh_data and not copied from the model: the one quad
// replaces Label's two triangles, which is why a single face is expected. The selection still
// decides what counts as an extra.
TEST(PbrExport, UnwrapMeshIsWrittenAsSourceObj)
{
    const QString dir = test_output_dir();
    const QString model = write_file(dir + QStringLiteral("/model.obj"), kModel);
    ScriptedDocument doc;
    Json layers = Json::array();
    PbrExportOptions o;
    o.res_val = 64;
    o.scene_dir_override = dir + QStringLiteral("/S");
    o.obj_source_path = model;
    o.projection_type = QStringLiteral("Unwrap_uv");
    o.selected_groups = QStringList{QStringLiteral("Label")};
    o.mesh_data.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    o.mesh_data.face_vertex_counts = {4};
    o.mesh_data.face_vertex_indices = {0, 1, 2, 3};
    o.mesh_data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Capture cap;
    o.status_callback = cap.cb();
    export_pbr_scene_v2(doc, layers, o);
    EXPECT_TRUE(cap.has(QStringLiteral("Baking Unwrap UV mapping into source.obj...")));
    EXPECT_TRUE(cap.has(QStringLiteral("  \u2192 source.obj written with 4 Unwrap UVs")));
    const QByteArray src = read_file(o.scene_dir_override + QStringLiteral("/source.obj"));
    EXPECT_TRUE(src.contains("g Zentile_Mesh"));
    EXPECT_EQ(face_count(o.scene_dir_override + QStringLiteral("/source.obj")), 1);
    // The model's other groups still go to extras.obj.
    EXPECT_TRUE(QFileInfo::exists(o.scene_dir_override + QStringLiteral("/extras.obj")));
}

// Both names turn into mask_Gold_Foil.png, so the second layer overwrites the first one's texture.
// The masks in the working folder keep separate names, because temp_mask_name() tells the two
// layer names apart.
TEST(PbrExport, EqualTextureNamesShareTheLaterMask)
{
    const QString dir = test_output_dir();
    ScriptedDocument doc;
    Json layers = Json::array({layer("Gold Foil", Json::array({entry("Color", kRed, kRed)})),
                               layer("Gold_Foil", Json::array({entry("Element", "elem_0", "e")}))});
    PbrExportOptions o;
    o.res_val = 64;
    o.scene_dir_override = dir;
    export_pbr_scene_v2(doc, layers, o);
    EXPECT_EQ(layers[0]["_tex_name"], layers[1]["_tex_name"]);
    EXPECT_NE(layers[0]["mask_path"], layers[1]["mask_path"]);
    const QImage tex(dir + QStringLiteral("/textures/mask_Gold_Foil.png"));
    // White in the right quarter and black on the left is the element batch; the first layer's ink
    // would give the reverse.
    EXPECT_EQ(grey_at(tex, 0.9, 0.5), 255) << "the later layer's mask (element batch)";
    EXPECT_EQ(grey_at(tex, 0.2, 0.5), 0);
}
