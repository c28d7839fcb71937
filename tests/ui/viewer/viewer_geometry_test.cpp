#include "ui/viewer/viewer_geometry.h"

#include "core/util/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zentile {
namespace {

using Mesh = MeshArrays;

// The records' corners as (position x, u, v) for compact comparison.
struct Corner
{
    // The y is filled in too, but the table test compares x, u and v only, so its points differ in
    // x alone.
    float x, y, u, v;
};
// In a record the position sits at 0 to 2, the normal at 3 to 5 and the UV at 6 and 7.
std::vector<Corner> corners(const std::vector<float> &records)
{
    std::vector<Corner> out;
    for (size_t i = 0; i < records.size(); i += kRecordFloats)
        out.push_back({records[i], records[i + 1], records[i + 6], records[i + 7]});
    return out;
}

// The corner counts emitted triangle corners, not mesh points, and is not range-checked here.
Vec3f normal_at(const std::vector<float> &records, size_t corner)
{
    const float *r = records.data() + corner * kRecordFloats + 3;
    return {r[0], r[1], r[2]};
}

TEST(ViewerMatrices, PerspectiveRotationsTranslation)
{
    // Column-major: element (row r, column c) at [c * 4 + r].
    const auto at = [](const Mat4f &m, int r, int c) { return m[static_cast<size_t>(c * 4 + r)]; };
    const Mat4f p = _perspective(90.0f, 2.0f, 1.0f, 3.0f);
    const float want_p[4][4]{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(at(p, r, c), want_p[r][c], 1e-6) << r << "," << c;
    const Mat4f rx = _rx(90.0f);
    EXPECT_NEAR(at(rx, 1, 1), 0, 1e-6);
    EXPECT_NEAR(at(rx, 1, 2), -1, 1e-6);
    EXPECT_NEAR(at(rx, 2, 1), 1, 1e-6);
    const Mat4f ry = _ry(90.0f);
    EXPECT_NEAR(at(ry, 0, 2), 1, 1e-6);
    EXPECT_NEAR(at(ry, 2, 0), -1, 1e-6);
    const Mat4f t = _t(1, 2, 3);
    EXPECT_EQ(at(t, 0, 3), 1);
    EXPECT_EQ(at(t, 1, 3), 2);
    EXPECT_EQ(at(t, 2, 3), 3);
    // The camera sits at the translation column of the inverse view.
    const Mat4f view = multiply(multiply(_t(0, 0, -5), _rx(30)), _ry(-40));
    const auto inv = inverse_matrix(view);
    ASSERT_TRUE(inv);
    const float cam[3] = {at(*inv, 0, 3), at(*inv, 1, 3), at(*inv, 2, 3)};
    EXPECT_NEAR(std::sqrt(cam[0] * cam[0] + cam[1] * cam[1] + cam[2] * cam[2]), 5.0, 1e-5);
    const Mat4f back = multiply(view, *inv);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(back[i], identity_matrix<float>()[i], 1e-5) << i;
    EXPECT_FALSE(inverse_matrix(Mat4f{}));
}

TEST(ViewerTriangles, FanTriangulationAndUvChoice)
{
    const std::vector<Vec3f> pentagon{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    struct Case
    {
        const char *name;
        Mesh mesh;
        std::vector<Corner> want; // x of the corner's point, u, v
    };
    const std::vector<Uv2f> five_uvs{{0.0f, 0.5f}, {0.1f, 0.5f}, {0.2f, 0.5f}, {0.3f, 0.5f}, {0.4f, 0.5f}};
    const Case cases[] = {
        {"pentagon fans from corner 0, UVs per point",
         {pentagon, {5}, {0, 1, 2, 3, 4}, five_uvs, {}},
         {{0, 0, 0.0f, 0.5f},
          {1, 0, 0.1f, 0.5f},
          {2, 0, 0.2f, 0.5f},
          {0, 0, 0.0f, 0.5f},
          {2, 0, 0.2f, 0.5f},
          {3, 0, 0.3f, 0.5f},
          {0, 0, 0.0f, 0.5f},
          {3, 0, 0.3f, 0.5f},
          {4, 0, 0.4f, 0.5f}}},
        {"faces of two corners give nothing", {pentagon, {2, 1, 0}, {0, 1, 2}, {}, {}}, {}},
        {"no UVs give (0, 0)", {pentagon, {3}, {4, 3, 2}, {}, {}}, {{4, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}}},
        {"UV indices per corner",
         {pentagon, {3}, {0, 1, 2}, five_uvs, {4, 3, 2}},
         {{0, 0, 0.4f, 0.5f}, {1, 0, 0.3f, 0.5f}, {2, 0, 0.2f, 0.5f}}},
        {"a UV index past the end samples the first UV",
         {pentagon, {3}, {0, 1, 2}, five_uvs, {5, 99, -1}},
         {{0, 0, 0.0f, 0.5f}, {1, 0, 0.0f, 0.5f}, {2, 0, 0.0f, 0.5f}}},
        {"UV indices too short for the face fall back to points",
         {pentagon, {3}, {4, 3, 2}, five_uvs, {0, 1}},
         {{4, 0, 0.4f, 0.5f}, {3, 0, 0.3f, 0.5f}, {2, 0, 0.2f, 0.5f}}},
        // One UV per corner without indices: read per corner, not per point.
        {"face-varying UVs without indices",
         {pentagon,
          {3, 3},
          {4, 3, 2, 2, 1, 0},
          {{0.f, 0.f}, {0.1f, 0.f}, {0.2f, 0.f}, {0.3f, 0.f}, {0.4f, 0.f}, {0.5f, 0.f}},
          {}},
         {{4, 0, 0.0f, 0},
          {3, 0, 0.1f, 0},
          {2, 0, 0.2f, 0},
          {2, 0, 0.3f, 0},
          {1, 0, 0.4f, 0},
          {0, 0, 0.5f, 0}}},
        {"no points, no triangles", {{}, {3}, {0, 1, 2}, {}, {}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = corners(_build_triangles(c.mesh.view(), false));
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].x, c.want[i].x);
            EXPECT_FLOAT_EQ(got[i].u, c.want[i].u);
            EXPECT_FLOAT_EQ(got[i].v, c.want[i].v);
        }
    }
}

TEST(ViewerTriangles, FlatAndSmoothNormals)
{
    // Two faces at a right angle sharing the edge of points 1 and 2.
    Mesh m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, -1}};
    m.face_vertex_counts = {3, 3};
    m.face_vertex_indices = {0, 1, 2, 1, 3, 2};
    const auto flat = _build_triangles(m.view(), false);
    const auto smooth = _build_triangles(m.view(), true);
    ASSERT_EQ(flat.size(), 6u * kRecordFloats);
    EXPECT_EQ(normal_at(flat, 1), (Vec3f{0, 0, 1}));
    EXPECT_EQ(normal_at(flat, 3), (Vec3f{1, 0, 0}));
    const float h = 1.0f / std::sqrt(2.0f);
    for (size_t corner : {1u, 3u}) { // point 1 in both faces
        const Vec3f n = normal_at(smooth, corner);
        EXPECT_NEAR(n[0], h, 1e-6);
        EXPECT_NEAR(n[2], h, 1e-6);
    }
    EXPECT_EQ(normal_at(smooth, 0), (Vec3f{0, 0, 1})); // point 0 only in the first

    // A point listed twice in one face is counted twice.
    Mesh twice;
    twice.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    twice.face_vertex_counts = {4, 3};
    twice.face_vertex_indices = {0, 1, 2, 0, 0, 3, 1};
    const auto n = _compute_normals(twice.view());
    // Face 1 adds (0, 0, 1) twice at point 0, face 2 adds (0, 1, 0) once.
    EXPECT_NEAR(n[0][2] / n[0][1], 2.0, 1e-5);
    // A degenerate face leaves a zero normal.
    Mesh line;
    line.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    line.face_vertex_counts = {3};
    line.face_vertex_indices = {0, 1, 2};
    EXPECT_EQ(normal_at(_build_triangles(line.view(), false), 0), (Vec3f{0, 0, 0}));
    EXPECT_EQ(_compute_normals(line.view())[1], (Vec3f{0, 0, 0}));
}

TEST(ViewerTriangles, BadMeshesAreRefused)
{
    const std::vector<Vec3f> pts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Mesh cases[] = {
        {pts, {3}, {0, 1, 3}, {}, {}},
        {pts, {3}, {0, -1, 2}, {}, {}},
        {pts, {4}, {0, 1, 2}, {}, {}},
        {pts, {-1, 3}, {0, 1, 2}, {}, {}},
    };
    for (const Mesh &m : cases)
        EXPECT_THROW((void)_build_triangles(m.view(), true), Error);
}

TEST(ViewerTriangles, DefaultCube)
{
    const MeshArrays cube = default_cube();
    EXPECT_EQ(cube.points.size(), 24u);
    EXPECT_EQ(cube.face_vertex_counts, std::vector<std::int32_t>(6, 4));
    const auto records = _build_triangles(cube.view(), false);
    EXPECT_EQ(records.size(), 36u * kRecordFloats);
    // Every face's normal points outwards.
    for (size_t c = 0; c < 36; ++c) {
        const float *r = records.data() + c * kRecordFloats;
        EXPECT_NEAR(r[0] * r[3] + r[1] * r[4] + r[2] * r[5], 1.0f, 1e-6) << c;
    }
}

} // namespace
} // namespace zentile
