// What the DCC shows is what the studio shows: a cylindrical and a planar product
// on the real label are fitted in the staging tab, shown in the shader studio,
// exported by the universal export and imported into Blender 3.4 (background) with
// the shipped add-on. Blender renders the studio viewer's front camera under the
// same uniform light; the label's footprint and its colours must agree, and every
// product, with or without layers, stays opaque in Blender.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/export/universal_export.h"
#include "core/geometry/viewport_model.h"
#include "core/masks/group_previews.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/util/text.h"
#include "support/hdr_files.h"
#include "support/test_support.h"
#include "support/validators.h"
#include "ui/staging/staging_widget.h"
#include "ui/export/universal_export_driver.h"
#include "ui/studio/shader_studio_export_host.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/support/scripted_dialogs.h"
#include "ui/viewer/shader_studio_viewer_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace zentile::test {
namespace {

constexpr int kViewW = 720;
constexpr int kViewH = 720;
// The studio viewer's clear colour, as the review images show the background.
constexpr double kClear = 0.07;

QString source_dir()
{
    return QStringLiteral(ZENTILE_SOURCE_DIR);
}
QString screens_dir()
{
    const QString dir = QDir::cleanPath(QStringLiteral(ZENTILE_BIN_DIR "/../screens"));
    QDir().mkpath(dir);
    return dir;
}

// The studio viewer's display transform: the ACES fit, then 1 / 2.2.
double display(double linear)
{
    const double x = std::max(linear, 0.0);
    const double t = std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
    return std::pow(t, 1.0 / 2.2);
}

struct LinearImage
{
    int width = 0;
    int height = 0;
    std::vector<float> rgba; // rows top first
    [[nodiscard]] float at(int x, int y, int c) const { return rgba[(std::size_t(y) * width + x) * 4 + c]; }
};

LinearImage read_f32(const QString &path, int w, int h)
{
    LinearImage img;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return img;
    const QByteArray bytes = f.readAll();
    if (bytes.size() != qsizetype(w) * h * 4 * qsizetype(sizeof(float)))
        return img;
    img.width = w;
    img.height = h;
    img.rgba.resize(std::size_t(w) * h * 4);
    std::memcpy(img.rgba.data(), bytes.constData(), std::size_t(bytes.size()));
    return img;
}

// Blender's linear render through the studio's display transform, over its clear
// colour where the film is transparent.
QImage displayed(const LinearImage &lin)
{
    QImage out(lin.width, lin.height, QImage::Format_RGB888);
    for (int y = 0; y < lin.height; ++y)
        for (int x = 0; x < lin.width; ++x) {
            const double a = std::clamp(double(lin.at(x, y, 3)), 0.0, 1.0);
            int rgb[3];
            for (int c = 0; c < 3; ++c) {
                const double straight = a > 1e-6 ? lin.at(x, y, c) / a : 0.0;
                rgb[c] = int(std::lround((display(straight) * a + kClear * (1.0 - a)) * 255.0));
            }
            out.setPixelColor(x, y, QColor(rgb[0], rgb[1], rgb[2]));
        }
    return out;
}

// Where a footprint render (the mask as emission, shown through the display
// transform) says the mask is above one half.
std::vector<bool> footprint(const QImage &img)
{
    const int half = int(std::lround(display(0.5) * 255.0));
    const QImage grey = to_grey(img);
    std::vector<bool> out(std::size_t(img.width()) * img.height());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out[std::size_t(y) * img.width() + x] = grey.constScanLine(y)[x] > half;
    return out;
}

QImage side_by_side(const QImage &a, const QImage &b)
{
    QImage out(a.width() + b.width() + 8, std::max(a.height(), b.height()), QImage::Format_RGB888);
    out.fill(QColor(60, 60, 60));
    QPainter p(&out);
    p.drawImage(0, 0, a);
    p.drawImage(a.width() + 8, 0, b);
    return out;
}

struct LookProduct
{
    const char *name;
    QString obj;
    const char *type;   // the projection chosen in the staging tab
    QStringList groups; // the model groups that carry the label
    bool layered;       // two material layers, or none
    bool fit;           // "Fit to Mesh", or the default projection
};

struct StudioShot
{
    QImage beauty;
    QImage footprint;
    std::array<double, 3> center{};
    double distance = 0.0;
};

} // namespace

TEST(DccLook, BlenderShowsWhatTheStudioShows)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    if (!blender_missing().isEmpty())
        GTEST_SKIP() << u8(blender_missing());

    ProjectState state;
    FakeServices services;
    auto extractor = std::make_shared<AIExtractor>(pdf);
    auto colors = std::make_shared<ColorExtractor>(extractor->doc);
    state.set_document(extractor, colors, pdf);
    ExtractorExportDocument document(*extractor, *colors);

    // Two layers on the real label: "Panel", the large pale fill behind the lettering,
    // a satin metal; "Print", the lettering inks above it (the footprint compared).
    Json panel_inks = Json::array();
    Json print_inks = Json::array();
    for (const std::string key : {"Fill (0.74,0.80,0.83)"})
        panel_inks.push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
    for (const std::string key :
         {"Fill (1.00,1.00,1.00)", "Fill (0.00,0.00,0.00)", "Fill (0.99,0.97,0.32)", "Fill (0.22,0.22,1.00)"})
        print_inks.push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
    for (const Json &ink : {panel_inks[0], print_inks[0], print_inks[1]}) {
        const std::string key = ink["id"].get<std::string>();
        ASSERT_TRUE(std::any_of(colors->colors.begin(), colors->colors.end(),
                                [&](const auto &c) { return c.first == key; }))
            << key << " is not an ink of the label";
    }
    const Json groups = Json::array(
        {Json{{"name", "Panel"}, {"layers", panel_inks}}, Json{{"name", "Print"}, {"layers", print_inks}}});
    // The label itself, a portrait panel in the middle of the page.
    const NormRect roi{0.296, 0.057, 0.381, 0.873};

    // Products of one model share its projection (the staging tab writes it into
    // each): the default-projection carton gets a model file of its own.
    const QString dir = test_output_dir();
    const QString carton_copy = dir + QStringLiteral("/carton_default.obj");
    QFile::remove(carton_copy);
    ASSERT_TRUE(QFile::copy(carton, carton_copy));
    const std::vector<LookProduct> looks = {
        {"Bottle", bottle, "Cylindrical", {QStringLiteral("Lahev_A_01")}, true, true},
        {"Carton", carton, "Planar", {}, true, true},
        {"Carton_Default", carton_copy, "Planar", {}, true, false},
        {"Plain", bottle, "Cylindrical", {QStringLiteral("Lahev_A_01")}, false, true},
    };
    RecordList products;
    for (const LookProduct &l : looks) {
        RecordPtr p = make_product_record(QString::fromLatin1(l.name), QString::fromLatin1(l.name), l.obj, {});
        (*p)["selected_groups"] = Json::array();
        for (const QString &g : l.groups)
            (*p)["selected_groups"].push_back(u8(g));
        (*p)["roi"] = Json::array({roi.x, roi.y, roi.w, roi.h});
        (*p)["shader_groups"] = l.layered ? groups : Json::array();
        // Materials as a saved session holds them: a blue-grey base, a satin print.
        (*p)["shader_materials"] = Json::parse(R"({"__base__": {"enabled": true, "diffuse": [70, 110, 160],
                                                               "metallic": 0.0, "roughness": 0.6}})");
        if (l.layered) {
            (*p)["shader_materials"]["Panel"] = Json::parse(
                R"({"enabled": true, "diffuse": [30, 200, 30], "metallic": 0.6, "roughness": 0.35,
                               "opacity": 1.0})");
            (*p)["shader_materials"]["Print"] = Json::parse(
                R"({"enabled": true, "diffuse": [220, 30, 30], "metallic": 0.0, "roughness": 0.4,
                               "opacity": 1.0})");
        }
        products.push_back(p);
    }

    // --- Staging: the projection chosen, Custom UVs, "Fit to Mesh" ---------------
    StagingWidget staging(state, services);
    staging.generate_staging_texture = [&](const Record &product, const std::optional<QString> &layer) {
        return generate_staging_texture(document, product, layer, state.roi(), state.multi_rois(),
                                        RenderHooks{});
    };
    staging.resize(1100, 700);
    staging.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&staging));
    if (!staging.viewer()->isValid())
        GTEST_SKIP() << "no OpenGL context on this display";

    // --- Studio ------------------------------------------------------------------
    ShaderStudioWidget studio(state, services, nullptr, nullptr);
    studio.resize(1400, 900);
    studio.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&studio));
    auto *viewer = dynamic_cast<ShaderStudioViewerWidget *>(studio.viewer()->widget());
    ASSERT_NE(viewer, nullptr) << "the studio is built without its lit viewer";
    viewer->setMinimumSize(kViewW, kViewH);
    viewer->setMaximumSize(kViewW, kViewH);
    QTest::qWait(50);
    // The neutral light: a uniform environment of 1.0.
    const QString uniform = write_file(dir + QStringLiteral("/uniform.hdr"),
                                       QByteArray::fromStdString(hdr_file(16, 8, false, [](int, int) {
                                           return rgbe_from_float(1.0f, 1.0f, 1.0f);
                                       })));
    ASSERT_TRUE(studio.viewer()->load_hdri(uniform).first);
    studio.viewer()->set_hdri_params(1.0, 0.0);
    // The working ROI, which the window hands to the active product, and the list
    // that both tabs follow.
    state.set_roi(roi);
    state.set_products(products);

    std::map<std::string, StudioShot> shots;
    for (int i = 0; i < int(looks.size()); ++i) {
        const LookProduct &l = looks[std::size_t(i)];
        SCOPED_TRACE(l.name);
        const RecordPtr rec = state.products()[std::size_t(i)];
        staging.active_asset_combo()->setCurrentIndex(i);
        staging.radio_uv_custom()->setChecked(true);
        if (l.fit) {
            staging.combo_proj_type()->setCurrentText(QString::fromLatin1(l.type));
            QTest::mouseClick(staging.btn_fit(), Qt::LeftButton);
        }
        ASSERT_EQ(record_projection_type(*rec), QString::fromLatin1(l.type));
        ASSERT_EQ(record_text(*rec, "uv_source_mode"), QStringLiteral("Custom"));

        // The staging texture the fit measured is the export's layout: for a cylinder
        // the planar texture widened by the export's rule.
        const PageSize page = document.page_size();
        Record planar = *rec;
        planar["projection_params"]["type"] = "Planar";
        const QImage flat = read_image_file(generate_staging_texture(document, planar, std::nullopt,
                                                                     state.roi(), state.multi_rois(),
                                                                     RenderHooks{}));
        ASSERT_FALSE(flat.isNull());
        const int crop_w = flat.width();
        const int crop_h = flat.height();
        ASSERT_TRUE(staging.viewer()->texture_img_size.has_value());
        const bool cylinder = QString::fromLatin1(l.type) == QStringLiteral("Cylindrical");
        EXPECT_EQ((*staging.viewer()->texture_img_size)[0], cylinder ? int(crop_w * kPi) : crop_w);
        EXPECT_EQ((*staging.viewer()->texture_img_size)[1], crop_h);

        // What the fit gives: the label's aspect on the model against the artwork's.
        const Record params = (*rec)["projection_params"];
        const double s = params["scale_u"].get<double>();
        const MeshBounds b = *staging.viewer()->mesh_bounds;
        const auto ext = b.dims();
        const double art = double(crop_w) / crop_h;
        double on_model = 0.0;
        if (cylinder) {
            const double d = std::max(ext[0], ext[2]);
            const double share = double(crop_w) / int(crop_w * kPi); // the label's part of u
            on_model = share / s * kPi * d / ext[1];
        } else {
            on_model = ext[0] / s / ext[1];
        }
        std::printf("[fit] %s %s: scale_u %.3f, label aspect on the model %.4f, artwork %.4f\n", l.name, l.type,
                    s, on_model, art);
        if (l.fit) {
            EXPECT_NEAR(on_model / art, 1.0, 0.01) << "the fit keeps the artwork's aspect";
        } else {
            EXPECT_EQ(s, 1.0) << "the default projection";
        }

        // The studio takes the product as the window's preparation does.
        studio.on_asset_selected(i);
        studio.set_context(256);
        studio.set_mesh_from_viewer(staging.viewer());
        studio.set_groups(record_shader_groups(*rec));
        QTest::qWait(20);
        viewer->rotation_x = 0.0;
        viewer->rotation_y = 0.0;
        viewer->update();
        StudioShot shot;
        shot.beauty = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
        shot.center = viewer->model_center;
        shot.distance = -viewer->zoom;
        ASSERT_EQ(shot.beauty.size(), QSize(kViewW, kViewH));
        if (l.layered) {
            // The footprint: the layer's preview mask as emission, no light.
            const Json *e = studio.layers().entry(QStringLiteral("Print"));
            ASSERT_NE(e, nullptr);
            const QImage mask = read_image_file(qs((*e)["mask_path"].get<std::string>()));
            ASSERT_FALSE(mask.isNull());
            if (cylinder) {
                EXPECT_EQ(mask.width(), int(int(roi.w * page.width) * kPi)) << "the studio's mask is widened";
            }
            const QString em = dir + QStringLiteral("/footprint_em.png");
            write_png_file(to_rgb(mask).scaled(1024, 1024, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                           em);
            QImage black(4, 4, QImage::Format_RGB888);
            black.fill(Qt::black);
            const QString black_path = dir + QStringLiteral("/black.png");
            write_png_file(black, black_path);
            viewer->update_texture(black_path);
            viewer->set_advanced_textures(black_path, black_path, em);
            viewer->set_hdri_params(0.0, 0.0);
            shot.footprint = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
            viewer->set_hdri_params(1.0, 0.0);
            studio._refresh_preview();
        }
        shots[l.name] = shot;
    }

    // --- The universal export, the current product from the studio's live state ----
    ShaderStudioExportHost host(studio);
    StudioExportContext ctx = studio_export_context(host);
    ctx.resolution = 1024;
    const QString batch = dir + QStringLiteral("/USD/Universal_20270103_040000");
    const BatchRunResult run = run_export_batch(document, build_product_exports(state.products(), ctx, batch),
                                                batch, {}, {});
    ASSERT_TRUE(run.batch_error.isEmpty()) << u8(run.batch_error);
    // The product without layers: no layer in its recipe and a base.png whose alpha
    // (the union of no masks) is 0 everywhere, the case that made it vanish.
    {
        const Json recipe = Json::parse(read_text(batch + QStringLiteral("/Plain/Label_Recipe.json")));
        EXPECT_TRUE(recipe["layers"].empty());
        const QImage base = read_image_file(batch + QStringLiteral("/Plain/textures/base.png"));
        ASSERT_FALSE(base.isNull());
        EXPECT_EQ(base.convertToFormat(QImage::Format_RGBA8888)
                      .pixelColor(base.width() / 2, base.height() / 2)
                      .alpha(),
                  0);
    }

    // --- Blender -------------------------------------------------------------------
    Json job{{"addon", u8(source_dir() + QStringLiteral("/BLENDER_ADDON/Import_ZT.py"))},
             {"batch", u8(batch + QStringLiteral("/Zentile_Batch.json"))},
             {"out_dir", u8(dir + QStringLiteral("/blender"))},
             {"environment", 1.0},
             {"samples", 32},
             {"products", Json::array()}};
    for (const LookProduct &l : looks) {
        const StudioShot &s = shots[l.name];
        job["products"].push_back(Json{{"name", l.name},
                                       {"layer", l.layered ? Json("Print") : Json(nullptr)},
                                       {"camera", Json{{"center", {s.center[0], s.center[1], s.center[2]}},
                                                       {"distance", s.distance},
                                                       {"fov_y", 45.0},
                                                       {"width", kViewW},
                                                       {"height", kViewH}}}});
    }
    const QString job_file = write_file(dir + QStringLiteral("/render_job.json"),
                                        QByteArray::fromStdString(job.dump()));
    QDir().mkpath(dir + QStringLiteral("/home"));
    QDir().mkpath(dir + QStringLiteral("/user_scripts"));
    const ProcessResult r =
        run_process(find_program(QStringLiteral("blender")),
                    {QStringLiteral("-b"), QStringLiteral("--factory-startup"),
                     QStringLiteral("--python-exit-code"), QStringLiteral("1"), QStringLiteral("--python"),
                     source_dir() + QStringLiteral("/tests/dcc/blender_render_check.py"), QStringLiteral("--"),
                     job_file},
                    600000, {},
                    {QStringLiteral("HOME=") + dir + QStringLiteral("/home"),
                     QStringLiteral("BLENDER_USER_SCRIPTS=") + dir + QStringLiteral("/user_scripts")});
    ASSERT_TRUE(r.started);
    ASSERT_EQ(r.exit_code, 0) << u8(r.out.right(3000)) << u8(r.err.right(3000));
    ASSERT_TRUE(r.out.contains(QStringLiteral("ZTRENDER ok"))) << u8(r.out.right(2000));

    const QString out = dir + QStringLiteral("/blender/");
    auto linear = [&](const std::string &name) {
        return read_f32(out + qs(name) + QStringLiteral(".f32"), kViewW, kViewH);
    };
    const QString screens = screens_dir();
    for (const LookProduct &l : looks) {
        SCOPED_TRACE(l.name);
        const std::string n = l.name;
        const StudioShot &shot = shots[n];

        // The whole product stays opaque in Blender, with or without layers.
        const LinearImage shape = linear(n + "_shape");
        const LinearImage whole = linear(n + "_whole");
        ASSERT_EQ(shape.width, kViewW);
        ASSERT_EQ(whole.width, kViewW);
        int inside = 0;
        int holes = 0;
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x)
                if (shape.at(x, y, 3) >= 0.999f) {
                    ++inside;
                    holes += whole.at(x, y, 3) < 0.98f;
                }
        EXPECT_GT(inside, kViewW * kViewH / 50) << "the product covers little of the view";
        EXPECT_EQ(holes, 0) << "pixels of the silhouette that Blender shows see-through, of " << inside;
        const QImage whole_shown = displayed(whole);
        whole_shown.save(screens + QStringLiteral("/dcc_look_") + qs(n) + QStringLiteral("_blender_whole.png"));

        const QImage blender = displayed(linear(n + "_beauty"));
        blender.save(screens + QStringLiteral("/dcc_look_") + qs(n) + QStringLiteral("_blender.png"));
        shot.beauty.save(screens + QStringLiteral("/dcc_look_") + qs(n) + QStringLiteral("_studio.png"));
        side_by_side(shot.beauty, blender)
            .save(screens + QStringLiteral("/dcc_look_") + qs(n) + QStringLiteral("_studio_vs_blender.png"));
        if (!l.layered)
            continue;

        // The label's footprint and its colours.
        const QImage blender_fp = displayed(linear(n + "_footprint"));
        side_by_side(shot.footprint, blender_fp)
            .save(screens + QStringLiteral("/dcc_look_") + qs(n) +
                  QStringLiteral("_footprint_studio_vs_blender.png"));
        const std::vector<bool> fs = footprint(shot.footprint);
        const std::vector<bool> fb = footprint(blender_fp);
        std::size_t both = 0, any = 0, in_s = 0, in_b = 0;
        std::array<std::array<double, 3>, 2> sum{};
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x) {
                const std::size_t k = std::size_t(y) * kViewW + x;
                in_s += fs[k];
                in_b += fb[k];
                any += fs[k] || fb[k];
                if (!(fs[k] && fb[k]))
                    continue;
                ++both;
                const QColor a = shot.beauty.pixelColor(x, y);
                const QColor c = blender.pixelColor(x, y);
                sum[0][0] += a.red(), sum[0][1] += a.green(), sum[0][2] += a.blue();
                sum[1][0] += c.red(), sum[1][1] += c.green(), sum[1][2] += c.blue();
            }
        {
            // White where both show the label, red the studio only, blue Blender only.
            QImage diff(kViewW, kViewH, QImage::Format_RGB888);
            for (int y = 0; y < kViewH; ++y)
                for (int x = 0; x < kViewW; ++x) {
                    const std::size_t k = std::size_t(y) * kViewW + x;
                    diff.setPixelColor(x, y,
                                       QColor(fs[k] ? 255 : 0, fs[k] && fb[k] ? 255 : 0, fb[k] ? 255 : 0));
                }
            diff.save(screens + QStringLiteral("/dcc_look_") + qs(n) +
                      QStringLiteral("_footprint_overlap.png"));
        }
        ASSERT_GT(in_s, std::size_t(kViewW * kViewH / 100)) << "the studio shows almost no label";
        ASSERT_GT(both, 0u);
        const double iou = double(both) / double(any);
        std::printf("[look] %s: footprint studio %zu px, Blender %zu px, IoU %.4f\n", l.name, in_s, in_b, iou);
        EXPECT_GE(iou, 0.9);
        for (int ch = 0; ch < 3; ++ch) {
            const double ms = sum[0][std::size_t(ch)] / double(both),
                         mb = sum[1][std::size_t(ch)] / double(both);
            std::printf("[look] %s: channel %d mean inside the footprint: studio %.2f, Blender %.2f (%+.2f)\n",
                        l.name, ch, ms, mb, ms - mb);
            EXPECT_LT(std::abs(ms - mb), 10.0) << "channel " << ch;
        }
    }
    std::printf("[look] images in %s\n", u8(screens).c_str());
}

} // namespace zentile::test
