#include "ui/viewer/shader_studio_viewer_widget.h"

#include "core/geometry/obj_reader.h"
#include "core/geometry/viewport_model.h"
#include "core/hdr/hdr_loader.h"
#include "core/util/log.h"
#include "support/hdr_files.h"
#include "support/test_support.h"
#include "../support/clamped_quad.h"

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zentile {
namespace {

const QString kPresets = QStringLiteral(ZENTILE_RESOURCES_DIR "/hdri/");

double aces(double x)
{
    return std::clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

// The shader's output byte for a linear colour value.
int display_byte(double linear)
{
    return int(std::lround(std::pow(aces(linear), 1.0 / 2.2) * 255.0));
}

QString write_constant_hdr(const QString &path, test::Rgbe value)
{
    return test::write_file(path, QByteArray::fromStdString(
                                      test::hdr_file(16, 8, false, [&](int, int) { return value; })));
}

QString write_png(const QString &path, const QImage &img)
{
    img.save(path, "PNG");
    return path;
}

QImage solid(QColor c, int w = 8, int h = 8)
{
    QImage img(w, h, QImage::Format_RGB888);
    img.fill(c);
    return img;
}

int max_difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                              std::abs(p.blue() - q.blue())});
        }
    return worst;
}

double mean_difference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

class ShaderStudioViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::test_output_dir();
        viewer = std::make_unique<ShaderStudioViewerWidget>();
        viewer->resize(320, 240);
    }

    void show()
    {
        viewer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
        ASSERT_TRUE(viewer->isValid());
        ASSERT_TRUE(viewer->programs_built());
    }

    // The front face of the default cube straight ahead.
    void face_the_cube()
    {
        viewer->rotation_x = 0;
        viewer->rotation_y = 0;
    }

    QImage frame() { return viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB888); }
    QColor centre() { return frame().pixelColor(160, 120); }

    QString dir;
    std::unique_ptr<ShaderStudioViewerWidget> viewer;
};

TEST_F(ShaderStudioViewer, WithoutEnvironmentTheLightIsUniformGrey)
{
    show();
    EXPECT_EQ(viewer->mesh_vertex_count(), 36); // the default cube
    face_the_cube();
    // Default maps: albedo 200, metallic 0, reflection 128 (F0 = 0.08 x 0.5), coat 0.
    const double a = std::pow(200.0 / 255.0, 2.2);
    const double f0 = 0.08 * 128.0 / 255.0;
    const double lit = (1 - f0) * a * 0.85 + f0 * 0.85;
    const QColor c = centre();
    EXPECT_NEAR(c.red(), display_byte(lit), 2);
    EXPECT_NEAR(c.green(), display_byte(lit), 2);
    EXPECT_NEAR(c.blue(), display_byte(lit), 2);
    const QImage grey = frame();

    // The constant 0.85 light is the same as an even environment of 1.0 at 0.85:
    // every direction gets the same light.
    viewer->rotation_x = 20;
    viewer->rotation_y = -30;
    const QImage grey_turned = frame();
    const auto [ok, error] = viewer->load_hdri(
        write_constant_hdr(dir + QStringLiteral("/one.hdr"), {128, 128, 128, 129}));
    ASSERT_TRUE(ok) << error->toStdString();
    viewer->set_hdri_params(0.85, 0.0);
    EXPECT_LE(max_difference(frame(), grey_turned), 2);
    face_the_cube();
    EXPECT_LE(max_difference(frame(), grey), 2);

    // 16-bit float keeps values above 1: 4.0 at a quarter equals 1.0 at full.
    viewer->set_hdri_params(1.0, 0.0);
    const QImage one = frame();
    ASSERT_TRUE(
        viewer->load_hdri(write_constant_hdr(dir + QStringLiteral("/four.hdr"), {128, 128, 128, 131})).first);
    viewer->set_hdri_params(0.25, 0.0);
    EXPECT_LE(max_difference(frame(), one), 2);
    viewer->set_hdri_params(1.0, 0.0);
    EXPECT_GT(mean_difference(frame(), one), 5);
}

TEST_F(ShaderStudioViewer, ReflectionAndRoughnessMaps)
{
    show();
    face_the_cube();
    // Reflection 0: no Fresnel reflection at normal incidence, only the diffuse part.
    viewer->set_advanced_textures(write_png(dir + QStringLiteral("/refl0.png"), solid(Qt::black)), QString(),
                                  QString());
    const double a = std::pow(200.0 / 255.0, 2.2);
    EXPECT_NEAR(centre().green(), display_byte(a * 0.85), 2);

    // A metal reflecting a one-texel checkerboard, where every mipmap level looks
    // different: roughness 0 is read as 0.05 (13 / 255).
    const QString checker =
        test::write_file(dir + QStringLiteral("/checker.hdr"),
                         QByteArray::fromStdString(test::hdr_file(2048, 1024, false, [](int x, int y) {
                             return (x + y) % 2 ? test::Rgbe{128, 128, 128, 128} : test::Rgbe{0, 0, 0, 0};
                         })));
    ASSERT_TRUE(viewer->load_hdri(checker).first);
    viewer->update_texture(write_png(dir + QStringLiteral("/white.png"), solid(Qt::white)));
    viewer->set_metallic_texture(write_png(dir + QStringLiteral("/metal.png"), solid(Qt::white)));
    viewer->rotation_x = 35;
    viewer->rotation_y = -40;
    viewer->set_roughness_texture(write_png(dir + QStringLiteral("/r0.png"), solid(Qt::black)));
    const QImage r0 = frame();
    viewer->set_roughness_texture(write_png(dir + QStringLiteral("/r13.png"), solid(QColor(13, 13, 13))));
    const QImage r13 = frame();
    viewer->set_roughness_texture(write_png(dir + QStringLiteral("/r128.png"), solid(QColor(128, 128, 128))));
    const QImage r128 = frame();
    EXPECT_LE(max_difference(r0, r13), 2);
    EXPECT_GT(max_difference(r0, r128), 10);
}

TEST_F(ShaderStudioViewer, IntensityZeroShowsOnlyEmission)
{
    show();
    face_the_cube();
    viewer->set_advanced_textures(QString(), QString(),
                                  write_png(dir + QStringLiteral("/em.png"), solid(Qt::red)));
    viewer->set_hdri_params(0.0, 0.0);
    const QColor c = centre();
    EXPECT_NEAR(c.red(), display_byte(1.0), 2);
    EXPECT_LE(c.green(), 1);
    EXPECT_LE(c.blue(), 1);
    // The background keeps the clear colour.
    const QColor corner = frame().pixelColor(300, 10);
    EXPECT_NEAR(corner.red(), 18, 1);
    EXPECT_NEAR(corner.blue(), 18, 1);
}

TEST_F(ShaderStudioViewer, PresetChangesThePictureWithRotation)
{
    show();
    const QImage grey = frame();
    const auto [ok, error] = viewer->load_hdri(kPresets + QStringLiteral("warehouse.hdr"));
    ASSERT_TRUE(ok) << error->toStdString();
    EXPECT_TRUE(viewer->has_hdri());
    const QImage lit = frame();
    EXPECT_GT(mean_difference(lit, grey), 2);
    viewer->set_hdri_params(1.0, 0.25);
    const QImage turned = frame();
    EXPECT_GT(mean_difference(turned, lit), 0.5);
    viewer->set_hdri_params(1.0, 1.0); // a whole turn looks the same again
    EXPECT_LE(max_difference(frame(), lit), 3);
    turned.save(dir + QStringLiteral("/warehouse_quarter_turn.png"));
}

TEST_F(ShaderStudioViewer, CorruptEnvironmentKeepsThePreviousOne)
{
    show();
    ASSERT_TRUE(
        viewer->load_hdri(write_constant_hdr(dir + QStringLiteral("/two.hdr"), {128, 128, 128, 130})).first);
    const QImage before = frame();
    const QString corrupt = test::write_file(dir + QStringLiteral("/corrupt.hdr"),
                                             QByteArrayLiteral("#?RADIANCE\n\n-Y 8 +X\n\x02\x02"));
    const auto [ok, error] = viewer->load_hdri(corrupt);
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, *_load_hdr(corrupt).error);
    EXPECT_TRUE(viewer->has_hdri());
    EXPECT_LE(max_difference(frame(), before), 1);

    const auto [missing_ok, missing_error] = viewer->load_hdri(dir + QStringLiteral("/none.hdr"));
    EXPECT_FALSE(missing_ok);
    EXPECT_TRUE(missing_error->startsWith(QStringLiteral("Invalid file: '")));
    EXPECT_LE(max_difference(frame(), before), 1);
}

TEST_F(ShaderStudioViewer, MapsPushedBeforeShowingAreNotKept)
{
    const QString red = write_png(dir + QStringLiteral("/red.png"), solid(Qt::red));
    viewer->update_texture(red); // no context yet
    show();
    face_the_cube();
    QColor c = centre();
    EXPECT_NEAR(c.red(), c.blue(), 2); // still the grey default
    viewer->update_texture(red);
    c = centre();
    EXPECT_GT(c.red(), 150);
    EXPECT_LT(c.blue(), 60);
    // A missing file keeps the map in use.
    viewer->update_texture(dir + QStringLiteral("/missing.png"));
    EXPECT_GT(centre().red(), 150);
}

TEST_F(ShaderStudioViewer, AlbedoBottomRowIsVZero)
{
    show();
    face_the_cube();
    QImage halves(4, 4, QImage::Format_RGB888);
    halves.fill(Qt::blue);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            halves.setPixelColor(x, y, Qt::red); // top half red
    viewer->update_texture(write_png(dir + QStringLiteral("/halves.png"), halves));
    const QImage img = frame();
    const QColor upper = img.pixelColor(160, 95);
    const QColor lower = img.pixelColor(160, 145);
    EXPECT_GT(upper.red(), upper.blue() + 60);
    EXPECT_GT(lower.blue(), lower.red() + 60);
}

// Texture coordinates beyond 0..1 take the edge texel, as the exported materials
// ask ("clamp"): a quad whose u runs from -1 to 2 over a red | blue texture is red
// on its left third and blue on its right third, never a repeated copy.
TEST_F(ShaderStudioViewer, TexturesAreClampedToTheirEdges)
{
    show();
    face_the_cube();
    MeshArrays quad = viewer->mesh();
    quad.points = {{-1.5f, -0.5f, 0.0f}, {1.5f, -0.5f, 0.0f}, {1.5f, 0.5f, 0.0f}, {-1.5f, 0.5f, 0.0f}};
    quad.face_vertex_counts = {4};
    quad.face_vertex_indices = {0, 1, 2, 3};
    quad.uvs = {{-1.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 1.0f}, {-1.0f, 1.0f}};
    quad.uv_indices = {0, 1, 2, 3};
    viewer->set_mesh(quad);
    viewer->set_mesh_bounds(MeshBounds{{-1.5, -0.5, 0.0}, {1.5, 0.5, 0.0}});
    viewer->on_mesh_updated();
    viewer->frame_scene();
    viewer->update_texture(
        write_png(dir + QStringLiteral("/red_blue.png"), test::red_blue_halves(QImage::Format_RGB888)));
    test::expect_clamped_quad(frame());
}

TEST_F(ShaderStudioViewer, SingleChannelMapsOfOddWidth)
{
    show();
    face_the_cube();
    viewer->update_texture(write_png(dir + QStringLiteral("/red.png"), solid(Qt::red)));
    // Metallic only in the middle column of a 5 x 4 map: a red metal has no green
    // at all, a red dielectric reflects some white.
    QImage metal(5, 4, QImage::Format_Grayscale8);
    metal.fill(0);
    for (int y = 0; y < 4; ++y)
        metal.setPixelColor(2, y, Qt::white);
    viewer->set_metallic_texture(write_png(dir + QStringLiteral("/metal.png"), metal));
    const QImage img = frame();
    for (const int y : {163, 120, 77}) { // v = 0.2, 0.5, 0.8 on the front face
        SCOPED_TRACE(y);
        EXPECT_LE(img.pixelColor(160, y).green(), 4);  // u = 0.5: metal
        EXPECT_GE(img.pixelColor(102, y).green(), 25); // u = 0.1: dielectric
    }
}

TEST_F(ShaderStudioViewer, ModelWithSixMapsShowsItsAlbedoColours)
{
    ZT_SHARED_FIXTURE(obj, "obj/milk_carton.obj");
    show();
    const std::optional<MeshData> mesh = _parse_full_obj_for_usd(obj);
    ASSERT_TRUE(mesh);
    viewer->set_mesh(MeshArrays::from(*mesh));
    MeshBounds bounds{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const auto &p : mesh->points) {
        for (size_t i = 0; i < 3; ++i) {
            bounds.min[i] = std::min(bounds.min[i], p[i]);
            bounds.max[i] = std::max(bounds.max[i], p[i]);
        }
    }
    viewer->set_mesh_bounds(bounds);
    viewer->on_mesh_updated();
    viewer->frame_scene();
    EXPECT_EQ(viewer->mesh_vertex_count(), 278 * 3);

    // Albedo of vertical stripes; plain metallic, roughness, reflection, coating, emission.
    const QColor stripes[] = {QColor(230, 30, 30), QColor(30, 200, 40), QColor(40, 60, 230),
                              QColor(240, 220, 30)};
    QImage albedo(64, 64, QImage::Format_RGB888);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            albedo.setPixelColor(x, y, stripes[(x / 4) % 4]);
    viewer->update_texture(write_png(dir + QStringLiteral("/albedo.png"), albedo));
    viewer->set_metallic_texture(write_png(dir + QStringLiteral("/metal.png"), solid(Qt::black)));
    viewer->set_roughness_texture(write_png(dir + QStringLiteral("/rough.png"), solid(QColor(200, 200, 200))));
    viewer->set_advanced_textures(write_png(dir + QStringLiteral("/refl.png"), solid(QColor(64, 64, 64))),
                                  write_png(dir + QStringLiteral("/coat.png"), solid(Qt::black)),
                                  write_png(dir + QStringLiteral("/em.png"), solid(Qt::black)));
    const QImage img = frame();
    img.save(dir + QStringLiteral("/milk_carton.png"));
    // Count pixels whose hue is clearly one of the stripes.
    int counts[4] = {0, 0, 0, 0};
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const int r = c.red(), g = c.green(), b = c.blue();
            if (r > g + 60 && r > b + 60)
                ++counts[0];
            else if (g > r + 40 && g > b + 40)
                ++counts[1];
            else if (b > r + 60 && b > g + 40)
                ++counts[2];
            else if (r > b + 60 && g > b + 60)
                ++counts[3];
        }
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(counts[i], 100) << "stripe " << i;
}

TEST_F(ShaderStudioViewer, TakesTheStagingViewportsMeshAsItIs)
{
    // The studio copies the staging viewport's members one by one.
    ViewportModel staging;
    staging.create_default_cube();
    staging.mesh.points.resize(8); // keep the first two faces' points
    staging.mesh.face_vertex_counts = {4, 4};
    staging.mesh.face_vertex_indices.resize(8);
    staging.mesh.uv_indices.resize(8);
    show();
    MeshArrays taken = viewer->mesh();
    taken.points = staging.mesh.points;
    taken.face_vertex_counts = staging.mesh.face_vertex_counts;
    taken.face_vertex_indices = staging.mesh.face_vertex_indices;
    taken.uvs = staging.mesh.uvs;
    taken.uv_indices = staging.mesh.uv_indices;
    viewer->set_mesh(taken);
    viewer->set_original_uvs(staging.original_uvs, staging.original_uv_indices);
    viewer->set_usd_stage(staging.usd_stage);
    viewer->set_last_projection_params(staging.last_projection_params);
    ASSERT_TRUE(staging.mesh_bounds);
    viewer->set_mesh_bounds(MeshBounds{staging.mesh_bounds->min, staging.mesh_bounds->max});
    viewer->on_mesh_updated();
    viewer->frame_scene();
    EXPECT_EQ(viewer->mesh_vertex_count(), 12);
    EXPECT_DOUBLE_EQ(viewer->zoom, -2.8);
}

TEST_F(ShaderStudioViewer, GridAndAxesGizmo)
{
    show();
    MeshArrays empty = viewer->mesh();
    empty.points.clear(); // nothing but the grid and the gizmo
    viewer->set_mesh(empty);
    viewer->on_mesh_updated();
    EXPECT_EQ(viewer->mesh_vertex_count(), 0);
    const QImage img = frame();
    int grid = 0;
    for (int y = 120; y < 240; ++y)
        for (int x = 80; x < 320; ++x)
            grid += img.pixelColor(x, y).red() == 51; // 0.2 grey
    EXPECT_GT(grid, 100);
    // The axes in the lower left 80 x 80 corner: red X, green Y, blue Z.
    bool red = false, green = false, blue = false;
    for (int y = 160; y < 240; ++y)
        for (int x = 0; x < 80; ++x) {
            const QColor c = img.pixelColor(x, y);
            red |= c.red() > 200 && c.green() < 80;
            green |= c.green() > 200 && c.red() < 80;
            blue |= c.blue() > 200 && c.red() < 80;
        }
    EXPECT_TRUE(red && green && blue);
}

TEST_F(ShaderStudioViewer, BadMeshKeepsTheBufferInUse)
{
    show();
    std::vector<std::string> lines;
    set_log_sink([&](const std::string &line) { lines.push_back(line); });
    MeshArrays bad = viewer->mesh();
    bad.face_vertex_indices[5] = 1000;
    viewer->set_mesh(bad);
    viewer->on_mesh_updated();
    set_log_sink({});
    EXPECT_EQ(viewer->mesh_vertex_count(), 36);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ShaderViewer] Mesh VBO rebuild failed (non-fatal): ", 0), 0u);
}

TEST_F(ShaderStudioViewer, CameraFramingWheelAndDrags)
{
    show();
    viewer->frame_scene(); // the cube's bounds -1..1
    EXPECT_DOUBLE_EQ(viewer->zoom, -2.8);
    viewer->set_mesh_bounds(MeshBounds{{0, 0, 0}, {0.1, 0.05, 0.02}});
    viewer->frame_scene();
    EXPECT_DOUBLE_EQ(viewer->zoom, -0.5);
    EXPECT_DOUBLE_EQ(viewer->model_center[0], 0.05);
    EXPECT_DOUBLE_EQ(viewer->rotation_x, 20.0);
    viewer->set_mesh_bounds(std::nullopt);
    viewer->zoom = -5.0;
    viewer->frame_scene();
    EXPECT_DOUBLE_EQ(viewer->zoom, -5.0);

    // One wheel notch forward.
    QWheelEvent wheel(QPointF(100, 100), viewer->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer.get(), &wheel);
    EXPECT_NEAR(viewer->zoom, -4.7, 1e-12);

    // Left drag orbits by half a degree per pixel.
    viewer->zoom = -5.0;
    QTest::mousePress(viewer.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(viewer.get(), QPoint(110, 104));
    QTest::mouseRelease(viewer.get(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 104));
    EXPECT_DOUBLE_EQ(viewer->rotation_y, -25.0);
    EXPECT_DOUBLE_EQ(viewer->rotation_x, 22.0);

    // Middle drag at zoom -5 pans 0.01 units per pixel.
    const auto send_move = [&](QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), viewer->mapToGlobal(QPointF(from)), button,
                          button, mods);
        QApplication::sendEvent(viewer.get(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), viewer->mapToGlobal(QPointF(to)), Qt::NoButton, button,
                         mods);
        QApplication::sendEvent(viewer.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), viewer->mapToGlobal(QPointF(to)), button,
                            Qt::NoButton, mods);
        QApplication::sendEvent(viewer.get(), &release);
    };
    viewer->model_center = {0, 0, 0};
    send_move(QPoint(50, 50), QPoint(60, 45), Qt::MiddleButton, Qt::NoModifier);
    EXPECT_NEAR(viewer->model_center[0], -0.1, 1e-12);
    EXPECT_NEAR(viewer->model_center[1], -0.05, 1e-12);
    // Alt + right drag zooms; the right button alone does nothing.
    send_move(QPoint(50, 50), QPoint(60, 50), Qt::RightButton, Qt::NoModifier);
    EXPECT_DOUBLE_EQ(viewer->zoom, -5.0);
    send_move(QPoint(50, 50), QPoint(60, 50), Qt::RightButton, Qt::AltModifier);
    EXPECT_NEAR(viewer->zoom, -5.0 - 10 * 0.005 * 5.0, 1e-12);
}

TEST_F(ShaderStudioViewer, Screenshot)
{
    // A smooth sphere, half polished metal and half white plastic, under each preset.
    show();
    MeshArrays sphere = viewer->mesh();
    sphere.points.clear();
    sphere.face_vertex_counts.clear();
    sphere.face_vertex_indices.clear();
    sphere.uvs.clear();
    sphere.uv_indices.clear();
    const int rings = 24, segments = 48;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
            sphere.points.push_back({float(std::sin(theta) * std::cos(phi)), float(std::cos(theta)),
                                     float(std::sin(theta) * std::sin(phi))});
            sphere.uvs.push_back({float(s) / segments, 1.0f - float(r) / rings});
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            const int a = r * (segments + 1) + s, b = a + segments + 1;
            sphere.face_vertex_counts.push_back(4);
            sphere.face_vertex_indices.insert(sphere.face_vertex_indices.end(), {a, a + 1, b + 1, b});
        }
    viewer->set_mesh(sphere);
    viewer->set_mesh_bounds(MeshBounds{{-1, -1, -1}, {1, 1, 1}});
    viewer->set_smooth_normals(true);
    viewer->frame_scene();
    QImage metal(64, 64, QImage::Format_Grayscale8);
    metal.fill(0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 32; ++x)
            metal.setPixelColor(x, y, Qt::white);
    viewer->update_texture(write_png(dir + QStringLiteral("/white.png"), solid(QColor(230, 230, 230))));
    viewer->set_metallic_texture(write_png(dir + QStringLiteral("/metal.png"), metal));
    viewer->set_roughness_texture(write_png(dir + QStringLiteral("/rough.png"), solid(QColor(40, 40, 40))));
    std::vector<QImage> shots;
    for (const char *preset : {"studio", "parking", "warehouse", "night", "sky"}) {
        const auto [ok, error] = viewer->load_hdri(kPresets + QLatin1String(preset) + QStringLiteral(".hdr"));
        ASSERT_TRUE(ok) << preset << ": " << error.value_or(QString()).toStdString();
        shots.push_back(frame());
    }
    QImage sheet(320 * int(shots.size()), 240, QImage::Format_RGB888);
    for (size_t i = 0; i < shots.size(); ++i)
        for (int y = 0; y < 240; ++y)
            std::memcpy(sheet.scanLine(y) + i * 320 * 3, shots[i].constScanLine(y), 320 * 3);
    const QString path = dir + QStringLiteral("/studio_viewer_presets.png");
    ASSERT_TRUE(sheet.save(path));
    std::printf("screenshot: %s\n", qPrintable(path));
    // Each environment gives its own picture.
    for (size_t i = 1; i < shots.size(); ++i)
        EXPECT_GT(mean_difference(shots[i], shots[i - 1]), 2.0) << i;
}

} // namespace
} // namespace zentile

namespace zentile {
namespace {

// A page that loads an environment into its viewer when it is first shown, as the
// studio does.
class ShowLoadingPage : public QWidget
{
public:
    ShowLoadingPage() : viewer(new ShaderStudioViewerWidget(this)) { viewer->resize(200, 150); }
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!loaded)
            loaded = viewer->load_hdri(QStringLiteral(ZENTILE_RESOURCES_DIR "/hdri/warehouse.hdr"));
    }
    ShaderStudioViewerWidget *viewer;
    std::optional<std::pair<bool, std::optional<QString>>> loaded;
};

TEST(ShaderStudioViewerShow, EnvironmentLoadedInTheParentsFirstShowEvent)
{
    ShowLoadingPage page;
    page.resize(220, 170);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(page.loaded);
    EXPECT_TRUE(page.loaded->first) << page.loaded->second.value_or(QString()).toStdString();
    EXPECT_TRUE(page.viewer->has_hdri());
}

} // namespace
} // namespace zentile
