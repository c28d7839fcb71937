#include "core/geometry/uv_projection.h"

#include "core/geometry/viewport_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zentile {
namespace {

Record record(const char *type, const char *axis)
{
    Record r = Record::object();
    r["type"] = type;
    r["axis"] = axis;
    return r;
}

void expect_point(const std::array<double, 3> &got, const std::array<double, 3> &want)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << "component " << i;
}

TEST(UvProjection, GizmoCornersAreTheInverseOfThePlanarProjection)
{
    struct Case
    {
        const char *axis;
        double rotation;
        double su, sv, ox, oy;
    };
    const Case cases[] = {{"+Z", 0, 1, 1, 0, 0},
                          {"+Z", 30, 2, 0.5, 0.25, -0.1},
                          {"-X", 90, 1.5, 1, 0, 0.3},
                          {"+Y", -45, 0.7, 1.3, 0.1, 0.1}};
    const MeshBounds b{{-1, 0, 2}, {3, 5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.axis) + " rot " + std::to_string(c.rotation));
        Record r = record("Planar", c.axis);
        r["rotation"] = c.rotation;
        r["scale_u"] = c.su;
        r["scale_v"] = c.sv;
        r["offset_x"] = c.ox;
        r["offset_y"] = c.oy;
        const auto g = gizmo_geometry(r, b);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->corners.size(), 9u);
        const ProjectionSettings s = ProjectionSettings::from_record(r);
        const std::array<std::array<double, 2>, 4> tex = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        for (int i = 0; i < 8; ++i) {
            const auto uv = project_point(g->corners[i], s, b.min, b.max);
            EXPECT_NEAR(uv[0], tex[i % 4][0], 1e-9) << "handle " << i;
            EXPECT_NEAR(uv[1], tex[i % 4][1], 1e-9) << "handle " << i;
        }
        EXPECT_EQ(g->lines.size(), 6u); // four edges, two middle lines
        EXPECT_EQ(g->colour, (std::array<float, 3>{1, 1, 0}));
    }
}

TEST(UvProjection, PlanarXGizmoLiesAtTheSmallestXWithItsUEdgeAlongZ)
{
    const MeshBounds b{{1, 0, 0}, {2, 4, 6}};
    const auto g = gizmo_geometry(record("Planar", "+X"), b);
    ASSERT_TRUE(g);
    expect_point(g->corners[0], {1, 0, 0});
    expect_point(g->corners[1], {1, 0, 6}); // u runs along Z
    expect_point(g->corners[3], {1, 4, 0}); // v runs along Y
    expect_point(g->corners[4], {2, 0, 0}); // depth 1 at the largest X
    expect_point(g->corners[8], {1.5, 2, 3});
}

TEST(UvProjection, RotationTurnsOnlyThePlanarGizmo)
{
    const MeshBounds b{{0, 0, 0}, {2, 2, 2}};
    for (const char *type : {"Cylindrical", "Spherical", "Unwrap_uv"}) {
        SCOPED_TRACE(type);
        Record turned = record(type, "+Y");
        turned["rotation"] = 45.0;
        const auto a = gizmo_geometry(record(type, "+Y"), b);
        const auto t = gizmo_geometry(turned, b);
        ASSERT_TRUE(a && t);
        ASSERT_EQ(a->lines.size(), t->lines.size());
        for (std::size_t i = 0; i < a->corners.size(); ++i)
            expect_point(t->corners[i], a->corners[i]);
        for (std::size_t i = 0; i < a->lines.size(); ++i)
            expect_point(t->lines[i].a, a->lines[i].a);
    }
    Record planar = record("Planar", "+Z");
    planar["rotation"] = 90.0;
    const auto g = gizmo_geometry(planar, b);
    // Texture corner (0, 0) lands on the model's (min x, max y) corner after a quarter turn.
    expect_point(g->corners[0], {0, 2, 0});
}

TEST(UvProjection, GizmoOutlinesPerType)
{
    const MeshBounds b{{-1, 0, -1}, {1, 2, 1}};
    const auto cyl = gizmo_geometry(record("Cylindrical", "+Y"), b);
    EXPECT_EQ(cyl->lines.size(), 32u * 2 + 4);
    // The rings lie on the bounds' circle at the bottom and the top of the texture.
    for (const auto &l : cyl->lines) {
        EXPECT_NEAR(std::hypot(l.a[0], l.a[2]), 1.0, 1e-9);
        EXPECT_TRUE(std::abs(l.a[1]) < 1e-9 || std::abs(l.a[1] - 2.0) < 1e-9);
    }
    const auto sph = gizmo_geometry(record("Spherical", "+Y"), b);
    EXPECT_EQ(sph->colour, (std::array<float, 3>{1, 0, 1}));
    EXPECT_EQ(sph->lines.size(), 3u * 32 + 4 * 32);
    const auto box = gizmo_geometry(record("Unwrap_uv", "+Z"), b);
    EXPECT_EQ(box->colour, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(box->lines.size(), 12u);
    EXPECT_FALSE(gizmo_geometry(Record::object(), b));
}

TEST(UvProjection, ZeroScaleIsDrawnAsATinyScale)
{
    const MeshBounds b{{0, 0, 0}, {1, 1, 1}};
    Record r = record("Planar", "+Z");
    r["scale_u"] = 0.0;
    const auto g = gizmo_geometry(r, b);
    ASSERT_TRUE(g);
    EXPECT_TRUE(std::isfinite(g->corners[1][0]));
    EXPECT_NEAR(g->corners[1][0] - g->corners[0][0], 1000.0, 1e-6);
}

TEST(UvProjection, HandleDrags)
{
    Record r = record("Planar", "+Z");
    r["scale_u"] = 1.0;
    r["scale_v"] = 2.0;
    const Record up = dragged_projection(r, 2, 5, -10);
    EXPECT_NEAR(up["scale_u"].get<double>(), 1.1, 1e-12);
    EXPECT_NEAR(up["scale_v"].get<double>(), 2.1, 1e-12);
    const Record down = dragged_projection(r, 7, 0, 1000);
    EXPECT_EQ(down["scale_u"].get<double>(), 0.01);
    EXPECT_EQ(down["scale_v"].get<double>(), 0.01);
    const Record moved = dragged_projection(r, 8, 100, 100);
    EXPECT_NEAR(moved["offset_x"].get<double>(), 0.5, 1e-12);
    EXPECT_NEAR(moved["offset_y"].get<double>(), -0.5, 1e-12);
    EXPECT_EQ(moved["scale_v"].get<double>(), 2.0);
    EXPECT_EQ(moved["type"], "Planar");
}

TEST(UvProjection, FitToBoundsAndTextureAspect)
{
    struct Case
    {
        const char *type;
        const char *axis;
        MeshBounds b;
        std::optional<std::array<int, 2>> tex;
        double want;
    };
    const Case cases[] = {
        {"Planar", "+Z", {{0, 0, 0}, {2, 4, 1}}, std::array<int, 2>{1024, 512}, 0.25},
        {"Cylindrical", "+Y", {{-0.5, 0, -0.5}, {0.5, 2, 0.5}}, std::array<int, 2>{2048, 1024}, 0.785},
        {"Planar", "+Z", {{0, 0, 0}, {2, 4, 1}}, std::nullopt, 0.5},
        {"Spherical", "+Y", {{-1, -1, -1}, {1, 1, 1}}, std::array<int, 2>{200, 100}, 1.0},
        {"Planar", "+Z", {{0, 0, 0}, {1, 4000, 1}}, std::array<int, 2>{1, 1}, 0.0},
        {"Planar", "+Z", {{0, 0, 0}, {0, 0, 0}}, std::array<int, 2>{300, 0}, 0.003},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " want " + std::to_string(c.want));
        Record r = record(c.type, c.axis);
        r["offset_x"] = 0.4;
        r["rotation"] = 12.0;
        const Record f = fitted_projection(r, c.b, c.tex);
        EXPECT_DOUBLE_EQ(f["scale_u"].get<double>(), c.want);
        EXPECT_EQ(f["scale_v"].get<double>(), 1.0);
        EXPECT_EQ(f["offset_x"].get<double>(), 0.0);
        EXPECT_EQ(f["rotation"].get<double>(), 0.0);
        EXPECT_EQ(f["type"], c.type);
    }
}

TEST(UvProjection, ResetRecordKeyOrder)
{
    EXPECT_EQ(
        reset_projection_record().dump(),
        R"({"type":"Planar","axis":"+Z","scale_u":1.0,"scale_v":1.0,"offset_x":0.0,"offset_y":0.0,"rotation":0.0})");
}

TEST(UvProjection, NearestHandleIsStrictlyInsideFortyPixels)
{
    using P = std::optional<std::array<double, 2>>;
    EXPECT_EQ(nearest_handle({P{{40, 0}}, P{{0, 39.9}}}, 0, 0), std::optional<int>(1));
    EXPECT_EQ(nearest_handle({P{{40, 0}}}, 0, 0), std::nullopt);
    EXPECT_EQ(nearest_handle({P{{10, 0}}, P{{0, 10}}, P{{-10, 0}}}, 0, 0), std::optional<int>(0));
    EXPECT_EQ(nearest_handle({P{}, P{{3, 4}}}, 0, 0), std::optional<int>(1));
}

TEST(ViewportCamera, ProjectionMatchesTheFixedFunctionMaths)
{
    OrbitCamera cam;
    const Mat4 proj = perspective_matrix(45.0, 2.0, 0.1, 100.0);
    const std::array<int, 4> vp{0, 0, 200, 100};
    // The orbit centre lies in the middle of the window.
    const auto centre = project_to_window({0, 0, 0}, cam.camera_matrix(), proj, vp);
    ASSERT_TRUE(centre);
    EXPECT_NEAR((*centre)[0], 100.0, 1e-9);
    EXPECT_NEAR((*centre)[1], 50.0, 1e-9);
    // A point on the top edge of the 45-degree view at distance 5.
    const double top = 5.0 * std::tan(std::numbers::pi / 8.0);
    EXPECT_NEAR((*project_to_window({0, top, 0}, cam.camera_matrix(), proj, vp))[1], 100.0, 1e-9);
    // Turning 90 degrees about Y puts +X on the viewing axis: it projects onto the centre.
    cam.rotation_y = 90.0;
    EXPECT_NEAR((*project_to_window({1, 0, 0}, cam.camera_matrix(), proj, vp))[0], 100.0, 1e-9);
    EXPECT_FALSE(project_to_window({0, 0, 5}, OrbitCamera{}.camera_matrix(), proj, vp));
}

TEST(ViewportCamera, DragsWheelAndFraming)
{
    OrbitCamera cam;
    cam.wheel(120);
    EXPECT_NEAR(cam.zoom, -4.7, 1e-12);
    cam.zoom = -5.0;
    EXPECT_FALSE(cam.drag(DragButton::Right, false, 10, 0));
    EXPECT_EQ(cam.zoom, -5.0);
    cam.drag(DragButton::Right, true, 10, 0);
    EXPECT_NEAR(cam.zoom, -5.25, 1e-12);
    cam.zoom = -5.0;
    cam.drag(DragButton::Middle, false, 100, 0);
    EXPECT_NEAR(cam.model_center[0], -1.0, 1e-12);
    cam.drag(DragButton::Left, false, 10, -4);
    EXPECT_EQ(cam.rotation_y, 5.0);
    EXPECT_EQ(cam.rotation_x, -2.0);

    EXPECT_EQ(cam.frame({{0, 0, 0}, {4, 1, 1}}), std::optional<double>(4.0));
    EXPECT_EQ(cam.zoom, -6.0);
    EXPECT_EQ(cam.model_center, (std::array<double, 3>{2, 0.5, 0.5}));
    cam.frame({{0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(cam.zoom, -2.0);
    EXPECT_EQ(cam.rotation_y, 5.0); // framing keeps the rotation
    EXPECT_FALSE(cam.frame({}));
}

} // namespace
} // namespace zentile
