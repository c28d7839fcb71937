// The staging viewport shown under Xvfb: what it draws, read back from its
// framebuffer, and how it answers the mouse.

#include "viewer_test_support.h"

#include "../support/clamped_quad.h"

#include "core/engine/engine_loader.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QCursor>

namespace zentile::test {
namespace {

QString bottle_groups_note(const USDViewerWidget &v)
{
    return QStringLiteral("%1 faces").arg(v.mesh.face_vertex_counts.size());
}

TEST(UsdViewerWidget, DefaultCubeWithDebugColoursAxesAndGrid)
{
    auto v = shown_viewer();
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    EXPECT_EQ(v->mesh.points.size(), 24u);
    const QImage img = frame_of(*v);
    img.save(test_output_dir() + QStringLiteral("/cube.png"));
    // The cube's front face carries the debug colours (u, 1, v): green dominates.
    const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
    EXPECT_GT(centre.green(), 150) << centre.name().toStdString();
    EXPECT_GT(centre.green(), centre.red());
    // Corner axes in the lower left, red X and green Y lines.
    const QImage corner = img.copy(0, img.height() - 150, 150, 150);
    EXPECT_GT(count_pixels(corner, [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }),
              20);
    // Grid lines (0.3 grey) below the cube.
    EXPECT_GT(count_pixels(img, [](QColor c) { return std::abs(c.red() - 77) <= 3 && c.red() == c.blue(); }),
              50);
}

TEST(UsdViewerWidget, PreviewOnlyIsUniformGreyWithoutAxesOrGrid)
{
    auto v = shown_viewer(true);
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    const QImage img = frame_of(*v);
    img.save(test_output_dir() + QStringLiteral("/preview_cube.png"));
    const int model = count_pixels(img, [](QColor c) { return !is_background(c); });
    EXPECT_GT(model, 2000);
    // Every drawn pixel is grey: no debug colours, no coloured axes.
    EXPECT_EQ(count_pixels(img,
                           [](QColor c) {
                               return !is_background(c) && (c.red() != c.green() || c.green() != c.blue());
                           }),
              0);
    EXPECT_EQ(count_pixels(img, [](QColor c) { return std::abs(c.red() - 77) <= 1 && c.red() == c.blue(); }),
              0);
}

TEST(UsdViewerWidget, BottleWithAGroupLeftOutShowsTheChecker)
{
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    auto v = shown_viewer(false, 400, 400);
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    EXPECT_EQ(USDViewerWidget::get_3d_file_groups(bottle),
              (QStringList{QStringLiteral("Lahev_A_01"), QStringLiteral("top"), QStringLiteral("Lahev_A_02")}));
    v->load_usd(bottle);
    const std::size_t all_faces = v->mesh.face_vertex_counts.size();
    EXPECT_EQ(all_faces, 5056u);
    v->load_usd(bottle, {QStringLiteral("Lahev_A_01"), QStringLiteral("top")});
    const std::size_t kept = v->mesh.face_vertex_counts.size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, all_faces) << bottle_groups_note(*v).toStdString();
    EXPECT_EQ(v->mesh.points.size(), 5091u); // every point stays, only faces go
    // The faces of the deselected group are absent: the kept faces are the ones the
    // two other groups hold, read apart.
    v->load_usd(bottle, {QStringLiteral("Lahev_A_02")});
    EXPECT_EQ(v->mesh.face_vertex_counts.size() + kept, all_faces);
    v->load_usd(bottle, {QStringLiteral("Lahev_A_01"), QStringLiteral("top")});
    EXPECT_FALSE(v->mesh.uvs.empty());
    EXPECT_EQ(v->mesh.uv_indices.size(), v->mesh.face_vertex_indices.size());

    const QString out = test_output_dir();
    v->update_texture(checker_png(out));
    ASSERT_TRUE(v->texture_id());
    EXPECT_EQ(v->texture_img_size, (std::array<int, 2>{256, 256}));
    const QImage img = frame_of(*v);
    img.save(out + QStringLiteral("/bottle_checker.png"));
    EXPECT_GT(count_pixels(img, reddish), 200);
    EXPECT_GT(count_pixels(img, bluish), 200);
}

TEST(UsdViewerWidget, EngineAndFallbackDrawTheSamePicture)
{
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    if (!engine_available())
        GTEST_SKIP() << "engine library not loadable here, skipped";
    const QString out = test_output_dir();
    const QString checker = checker_png(out);
    // Builds a fresh widget per call, so both pictures start from the same camera and state. A
    // null image tells the caller that there is no GL context.
    auto render = [&](const char *name) {
        LogLines log;
        auto v = shown_viewer(false, 320, 320);
        if (!v)
            return QImage();
        v->load_usd(bottle);
        v->update_texture(checker);
        const QImage img = frame_of(*v);
        img.save(out + QString::fromUtf8(name));
        // The message must appear in the fallback run and be absent from the native one; otherwise
        // the comparison could be between two pictures from the same drawing path.
        EXPECT_EQ(log.has("using the viewport's own drawing"), std::string(name) == "/fallback.png");
        return img;
    };
    const QImage native = render("/native.png");
    if (native.isNull())
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    QImage own;
    {
        // The guard sets the environment variable and drops the loaded engine; leaving this block
        // undoes both, so later tests find the engine again. The image is declared outside because
        // it is needed after that.
        EngineHidden hidden;
        own = render("/fallback.png");
    }
    // mean_difference walks the first image's size and reads the second at the same coordinates,
    // so the sizes must match first.
    ASSERT_EQ(native.size(), own.size());
    EXPECT_GT(count_pixels(native, [](QColor c) { return !is_background(c); }), 5000);
    // The mean is in colour levels of 0 to 255 over the whole frame, background included. The
    // pixel count before it rules out two empty frames that agree trivially.
    EXPECT_LT(mean_difference(native, own), 0.5);
}

// The label texture is clamped to its edges as the studio viewer and the exported
// materials clamp it: a quad whose u runs from -1 to 2 over a red | blue texture
// is red on its left half and blue on its right half.
TEST(UsdViewerWidget, LabelTextureIsClampedToItsEdges)
{
    auto v = shown_viewer(false, 320, 240);
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    const QString out = test_output_dir();
    const QString quad = write_file(out + QStringLiteral("/quad.obj"),
                                    "v -1.5 -0.5 0\nv 1.5 -0.5 0\nv 1.5 0.5 0\nv -1.5 0.5 0\n"
                                    "vt -1 0\nvt 2 0\nvt 2 1\nvt -1 1\nf 1/1 2/2 3/3 4/4\n");
    v->load_usd(quad);
    ASSERT_EQ(v->mesh.face_vertex_counts.size(), 1u);
    v->rotation_x = 0.0;
    v->rotation_y = 0.0;
    const QString tex = out + QStringLiteral("/red_blue.png");
    red_blue_halves(QImage::Format_RGB32).save(tex);
    v->update_texture(tex);
    const QImage img = frame_of(*v);
    img.save(out + QStringLiteral("/clamped_quad.png"));
    expect_clamped_quad(img);
}

TEST(UsdViewerWidget, FallbackLineIsPrintedOnce)
{
    // Declared before the widget, so it is destroyed after it and the engine stays hidden for the
    // widget's whole life.
    EngineHidden hidden;
    LogLines log;
    auto v = shown_viewer();
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    // Each grab draws a frame, so a message printed per frame would be counted more than once.
    v->grabFramebuffer();
    v->grabFramebuffer();
    int n = 0;
    for (const auto &l : log.lines)
        n += l.find("using the viewport's own drawing") != std::string::npos;
    EXPECT_EQ(n, 1);
    // Falling back must still draw the cube, recognised by its mostly green debug colours.
    const QImage img = frame_of(*v);
    EXPECT_GT(count_pixels(img, [](QColor c) { return c.green() > 150 && c.green() > c.red(); }), 2000);
}

// Builds the move by hand because QTest::mouseMove cannot carry held buttons or modifiers. The
// event's own button is NoButton, as Qt defines for moves, and the held ones go in buttons.
// sendEvent returns after delivery, so the caller can check the widget's state at once.
void send_move(QWidget *w, QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(to), w->mapToGlobal(QPointF(to)), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(w, &e);
}

TEST(UsdViewerWidget, LeftDragOrbitsWheelZoomsAndFKeyFrames)
{
    auto v = shown_viewer();
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    const QImage before = frame_of(*v);
    // Away from the gizmo's handles, a left drag turns the camera.
    QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 120));
    EXPECT_FALSE(v->active_handle);
    send_move(v.get(), QPoint(60, 140), Qt::LeftButton);
    QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 140));
    // The drag was 40 pixels right and 20 down, at half a degree per pixel: 40 * 0.5 = 20 about y
    // and 20 * 0.5 = 10 about x.
    EXPECT_EQ(v->rotation_y, 20.0);
    EXPECT_EQ(v->rotation_x, 10.0);
    const QImage after = frame_of(*v);
    EXPECT_GT(mean_difference(before, after), 1.0);

    QTest::mousePress(v.get(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    send_move(v.get(), QPoint(20, 10), Qt::RightButton);
    EXPECT_EQ(v->zoom, -5.0); // no Alt: nothing
    send_move(v.get(), QPoint(30, 10), Qt::RightButton, Qt::AltModifier);
    EXPECT_NEAR(v->zoom, -5.25, 1e-12);
    QTest::mouseRelease(v.get(), Qt::RightButton, Qt::NoModifier, QPoint(30, 10));

    // An angle delta of 120 is one notch of a common wheel. It adds 0.3 to the zoom: -5.25 + 0.3 =
    // -4.95.
    QWheelEvent wheel(QPointF(50, 50), v->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(v.get(), &wheel);
    EXPECT_NEAR(v->zoom, -4.95, 1e-12);
    v->setFocus();
    QTest::keyClick(v.get(), Qt::Key_F);
    // F sets the distance back to -3 but leaves the orbit angle from the drag as it was.
    EXPECT_EQ(v->zoom, -3.0);
    EXPECT_EQ(v->rotation_y, 20.0);
}

TEST(UsdViewerWidget, HandleDragEmitsProjectionChanged)
{
    const QString model = write_file(test_output_dir() + QStringLiteral("/plate.obj"),
                                     "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nf 1 2 3 4\n");
    auto v = shown_viewer(false, 400, 300);
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    v->load_usd(model);
    ASSERT_FALSE(v->last_projection_params.empty());
    frame_of(*v); // paints the gizmo and keeps the matrices
    ASSERT_EQ(v->gizmo_corners.size(), 9u);
    std::vector<Record> changes;
    QObject::connect(v.get(), &USDViewerWidget::projectionChanged,
                     [&](const Record &r) { changes.push_back(r); });

    auto logical = [&](int handle) {
        const auto w = project_to_window(v->gizmo_corners[handle], *v->modelview, *v->projection, *v->viewport);
        const double ratio = v->devicePixelRatioF();
        return QPoint(qRound((*w)[0] / ratio), qRound(((*v->viewport)[3] - (*w)[1]) / ratio));
    };
    // Hovering shows what a press would grab.
    const QPoint centre = logical(8);
    send_move(v.get(), centre, Qt::NoButton);
    EXPECT_EQ(v->cursor().shape(), Qt::SizeAllCursor);
    send_move(v.get(), logical(0), Qt::NoButton);
    EXPECT_EQ(v->cursor().shape(), Qt::SizeFDiagCursor);
    send_move(v.get(), centre + QPoint(0, 60), Qt::NoButton); // between the handles
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
    // The centre handle moves the offsets.
    QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(v->active_handle, std::optional<int>(8));
    send_move(v.get(), centre + QPoint(20, 0), Qt::LeftButton);
    QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 0));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NEAR(changes[0]["offset_x"].get<double>(), 0.1, 1e-12);
    EXPECT_EQ(v->rotation_y, 0.0); // the drag moved the gizmo, not the camera
    // A corner handle, dragged 10 pixels up, grows both scales by 0.1.
    frame_of(*v);
    const QPoint corner = logical(2);
    QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, corner);
    ASSERT_TRUE(v->active_handle);
    EXPECT_LT(*v->active_handle, 8);
    send_move(v.get(), corner + QPoint(0, -10), Qt::LeftButton);
    QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(0, -10));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[1]["scale_u"].get<double>(), 1.1, 1e-12);
    EXPECT_NEAR(changes[1]["scale_v"].get<double>(), 1.1, 1e-12);
    EXPECT_EQ(v->last_projection_params, changes[1]);

    // In "Original" mode a press over a handle turns the camera instead.
    v->set_uv_source("Original");
    send_move(v.get(), corner, Qt::NoButton);
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, corner);
    EXPECT_FALSE(v->active_handle);
    send_move(v.get(), corner + QPoint(10, 0), Qt::LeftButton);
    EXPECT_EQ(v->rotation_y, 5.0);
    QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, corner + QPoint(10, 0));
    EXPECT_EQ(changes.size(), 2u);

    v->set_uv_source("Custom");
    v->reset_projection();
    v->fit_to_mesh();
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[2], reset_projection_record());
}

TEST(UsdViewerWidget, UsdFixturesLoadAndDrawAndTheCrateCubeDrawsAsItsTextTwin)
{
    ZT_SHARED_FIXTURE(dir, "usd");
    auto v = shown_viewer();
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    const QString out = test_output_dir();
    for (const QString &name : QDir(dir).entryList({QStringLiteral("*.usda")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        LogLines log;
        v->load_usd(dir + QStringLiteral("/") + name);
        EXPECT_FALSE(log.has("Error loading Model"));
        EXPECT_FALSE(v->mesh.points.empty());
        EXPECT_FALSE(v->mesh.uvs.empty());
        const QImage img = frame_of(*v);
        img.save(out + QStringLiteral("/") + name + QStringLiteral(".png"));
        EXPECT_GT(count_pixels(img, [](QColor c) { return !is_background(c); }), 1000);
    }
    v->load_usd(dir + QStringLiteral("/blender5_cube.usda"));
    const auto points = v->mesh.points;
    const auto uvs = v->mesh.uvs;
    const QImage text_frame = frame_of(*v);
    LogLines log;
    v->load_usd(dir + QStringLiteral("/blender5_cube.usdc"));
    EXPECT_FALSE(log.has("Error loading Model"));
    EXPECT_FALSE(v->mesh.points.empty());
    EXPECT_EQ(v->mesh.points, points);
    EXPECT_EQ(v->mesh.uvs, uvs);
    EXPECT_EQ(frame_of(*v), text_frame);
}

TEST(UsdViewerWidget, BadModelDrawsOnlyTheBackground)
{
    const QString model = write_file(test_output_dir() + QStringLiteral("/bad.obj"),
                                     "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3000000\n");
    auto v = shown_viewer();
    if (!v)
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    v->load_usd(model);
    EXPECT_TRUE(v->mesh.points.empty());
    const QImage img = frame_of(*v);
    EXPECT_EQ(count_pixels(img, [](QColor c) { return !is_background(c); }), 0);
}

} // namespace
} // namespace zentile::test
