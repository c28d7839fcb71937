// draw_mesh_opengl against a recording table of GL entry points: passes, primitives,
// normals, texture-coordinate rules and the refusal of bad meshes before any call.

#include "nodrix_test_module.h"

#include <gtest/gtest.h>

using namespace zentile::test;

namespace {

using Calls = std::vector<std::string>;

struct Mesh
{
    std::vector<float> points; // x, y, z rows
    std::vector<int32_t> indices;
    std::vector<int32_t> counts;
    std::vector<float> uvs; // u, v rows
    std::vector<int32_t> uv_indices;
};

struct Drawn
{
    int32_t status;
    std::string message;
    Calls calls;
};

// Draws m through the recording GL table, its points read as rows of point_width.
Drawn draw(const Mesh &m, int uv_mode, bool wireframe, bool debug_colors, int point_width = 3)
{
    GlRecorder::calls.clear();
    const nodrix_array p = f32_rows(m.points, point_width);
    const nodrix_array ix = i32_list(m.indices);
    const nodrix_array ct = i32_list(m.counts);
    const nodrix_array uv = f32_rows(m.uvs, 2);
    const nodrix_array ui = i32_list(m.uv_indices);
    const nodrix_gl_functions gl = GlRecorder::table();
    char msg[512];
    const int32_t s = nodrix_for_tests()->draw_mesh_opengl(&p, &ix, &ct, &uv, &ui, uv_mode, wireframe,
                                                           debug_colors, &gl, msg, sizeof msg);
    return {s, msg, GlRecorder::calls};
}

Calls only(const Calls &calls, const std::string &prefix)
{
    Calls out;
    for (const std::string &c : calls)
        if (c.rfind(prefix, 0) == 0)
            out.push_back(c);
    return out;
}

// Unit square in z = 0 (corners 0..3) and a fifth point.
const std::vector<float> square_points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, 0};

} // namespace

TEST(NodrixDraw, EmptyPointsMakeNoGlCall)
{
    const Mesh m{{}, {0, 1, 2}, {3}, {0, 0}, {}};
    for (bool wire : {false, true}) {
        const Drawn d = draw(m, 2, wire, true);
        EXPECT_EQ(d.status, NODRIX_OK) << d.message;
        EXPECT_TRUE(d.calls.empty());
    }
}

TEST(NodrixDraw, FillPassPrimitivesAndNormals)
{
    // A quad, a pentagon, a triangle and a two-corner face.
    const Mesh m{square_points, {0, 1, 2, 3, 0, 1, 4, 2, 3, 2, 1, 0, 4, 0}, {4, 5, 3, 2}, {}, {}};
    const Drawn d = draw(m, 0, false, false);
    ASSERT_EQ(d.status, NODRIX_OK) << d.message;
    const Calls expected = {
        "Enable(32823)",
        "PolygonOffset(1,1)",
        "Normal3f(0,0,1)",
        "Begin(7)",
        "Vertex3f(0,0,0)",
        "Vertex3f(1,0,0)",
        "Vertex3f(1,1,0)",
        "Vertex3f(0,1,0)",
        "End()",
        "Normal3f(0,0,1)",
        "Begin(9)",
        "Vertex3f(0,0,0)",
        "Vertex3f(1,0,0)",
        "Vertex3f(0.5,2,0)",
        "Vertex3f(1,1,0)",
        "Vertex3f(0,1,0)",
        "End()",
        "Normal3f(0,-0,-1)",
        "Begin(4)",
        "Vertex3f(1,1,0)",
        "Vertex3f(1,0,0)",
        "Vertex3f(0,0,0)",
        "End()",
        "Begin(9)",
        "Vertex3f(0.5,2,0)",
        "Vertex3f(0,0,0)",
        "End()",
        "Disable(32823)",
    };
    EXPECT_EQ(d.calls, expected);
}

TEST(NodrixDraw, CollinearFirstCornersKeepThePreviousNormal)
{
    // Face 1 starts with three points on a line: no normal is sent for it.
    const std::vector<float> pts = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0, 3, 0, 0, 3, 1, 0};
    const Mesh m{pts, {0, 1, 2, 0, 1, 3, 5}, {3, 4}, {}, {}};
    const Drawn d = draw(m, 0, false, false);
    ASSERT_EQ(d.status, NODRIX_OK) << d.message;
    EXPECT_EQ(only(d.calls, "Normal3f"), (Calls{"Normal3f(0,0,1)"}));
    EXPECT_EQ(only(d.calls, "Begin"), (Calls{"Begin(4)", "Begin(7)"}));
}

TEST(NodrixDraw, WireframePassSetUpAndTearDown)
{
    const Mesh m{square_points, {0, 1, 2}, {3}, {0.5f, 0.5f}, {}};
    const Drawn d = draw(m, 0, true, true);
    ASSERT_EQ(d.status, NODRIX_OK) << d.message;
    const Calls expected = {
        "PolygonMode(1032,6913)",  "Disable(3553)",   "Disable(2896)",
        "Color3f(0.15,0.15,0.15)", "Begin(4)",        "Vertex3f(0,0,0)",
        "Vertex3f(1,0,0)",         "Vertex3f(1,1,0)", "End()",
        "PolygonMode(1032,6914)",  "Enable(2896)",    "Enable(3553)",
    };
    EXPECT_EQ(d.calls, expected);
}

TEST(NodrixDraw, TextureCoordinateRules)
{
    // Two triangles over points 0..4: corners 0,1,2 and 2,3,4.
    const std::vector<int32_t> indices = {0, 1, 2, 2, 3, 4};
    struct Case
    {
        const char *name;
        std::vector<float> uvs;
        std::vector<int32_t> uv_indices;
        int uv_mode;
        Calls tex; // TexCoord2f calls in corner order
    };
    const std::vector<float> six = {0, 0.1f, 1, 0.1f, 2, 0.1f, 3, 0.1f, 4, 0.1f, 5, 0.1f};
    const Case cases[] = {
        {"mode 2 without indices: row o + j",
         six,
         {},
         2,
         {"TexCoord2f(0,0.1)", "TexCoord2f(1,0.1)", "TexCoord2f(2,0.1)", "TexCoord2f(3,0.1)",
          "TexCoord2f(4,0.1)", "TexCoord2f(5,0.1)"}},
        {"mode 1 without indices: row of the point",
         six,
         {},
         1,
         {"TexCoord2f(0,0.1)", "TexCoord2f(1,0.1)", "TexCoord2f(2,0.1)", "TexCoord2f(2,0.1)",
          "TexCoord2f(3,0.1)", "TexCoord2f(4,0.1)"}},
        {"mode 3 without indices: none", six, {}, 3, {}},
        {"mode 0: none", six, {5, 4, 3, 2, 1, 0}, 0, {}},
        {"no uv rows: none", {}, {}, 2, {}},
        {"indices per corner",
         six,
         {5, 4, 3, 2, 1, 0},
         1,
         {"TexCoord2f(5,0.1)", "TexCoord2f(4,0.1)", "TexCoord2f(3,0.1)", "TexCoord2f(2,0.1)",
          "TexCoord2f(1,0.1)", "TexCoord2f(0,0.1)"}},
        {"indices per point",
         six,
         {1, 1, 2, 2, 3},
         2,
         {"TexCoord2f(1,0.1)", "TexCoord2f(1,0.1)", "TexCoord2f(2,0.1)", "TexCoord2f(2,0.1)",
          "TexCoord2f(2,0.1)", "TexCoord2f(3,0.1)"}},
        {"indices of another length: none", six, {0, 1, 2}, 2, {}},
        {"index -1 or past the rows: that corner has none",
         six,
         {-1, 6, 0, 1, 5, 99},
         2,
         {"TexCoord2f(0,0.1)", "TexCoord2f(1,0.1)", "TexCoord2f(5,0.1)"}},
    };
    std::vector<float> pts(15, 0.0f);
    for (int i = 0; i < 5; ++i)
        pts[static_cast<size_t>(i * 3)] = static_cast<float>(i);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m{pts, indices, {3, 3}, c.uvs, c.uv_indices};
        const Drawn d = draw(m, c.uv_mode, false, true);
        ASSERT_EQ(d.status, NODRIX_OK) << d.message;
        EXPECT_EQ(only(d.calls, "TexCoord2f"), c.tex);
        // A debug colour (u, 1, v) right after every texture coordinate, and only then.
        Calls colours;
        for (size_t i = 0; i + 1 < d.calls.size(); ++i)
            if (d.calls[i].rfind("TexCoord2f", 0) == 0)
                colours.push_back(d.calls[i + 1]);
        EXPECT_EQ(colours.size(), c.tex.size());
        EXPECT_EQ(only(d.calls, "Color3f").size(), c.tex.size());
        for (size_t i = 0; i < colours.size(); ++i) {
            const std::string uv = c.tex[i].substr(11, c.tex[i].size() - 12);
            const auto comma = uv.find(',');
            EXPECT_EQ(colours[i], "Color3f(" + uv.substr(0, comma) + ",1," + uv.substr(comma + 1) + ")");
        }
        EXPECT_EQ(only(d.calls, "Vertex3f").size(), 6u);
    }
}

TEST(NodrixDraw, WithoutDebugColoursNoColourIsSent)
{
    const Mesh m{square_points, {0, 1, 2}, {3}, {0, 0, 1, 0, 1, 1}, {}};
    const Drawn d = draw(m, 2, false, false);
    ASSERT_EQ(d.status, NODRIX_OK) << d.message;
    EXPECT_EQ(only(d.calls, "TexCoord2f").size(), 3u);
    EXPECT_TRUE(only(d.calls, "Color3f").empty());
}

TEST(NodrixDraw, BadMeshIsRefusedBeforeAnyGlCall)
{
    struct Case
    {
        const char *name;
        Mesh mesh;
        int32_t status;
        const char *message_part;
    };
    const Case cases[] = {
        {"point index past the points",
         {square_points, {0, 1, 5}, {3}, {}, {}},
         NODRIX_E_INDEX,
         "uses point 5 of 5"},
        {"negative point index", {square_points, {0, -1, 2}, {3}, {}, {}}, NODRIX_E_INDEX, "uses point -1"},
        {"counts past the indices",
         {square_points, {0, 1, 2, 3}, {3, 3}, {}, {}},
         NODRIX_E_INDEX,
         "face 1 reaches past"},
        {"negative count",
         {square_points, {0, 1, 2}, {3, -1}, {}, {}},
         NODRIX_E_INDEX,
         "negative corner count"},
        {"points rows of 2", {{0, 0, 1, 0, 1, 1}, {0, 1, 2}, {3}, {}, {}}, NODRIX_E_VALUE, "points: rows of"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = draw(c.mesh, 0, false, false, std::string(c.name) == "points rows of 2" ? 2 : 3);
        EXPECT_EQ(d.status, c.status);
        EXPECT_NE(d.message.find(c.message_part), std::string::npos) << d.message;
        EXPECT_TRUE(d.calls.empty());
    }
}

TEST(NodrixDraw, DimensionsCheckedInArgumentOrder)
{
    const std::vector<float> pts = square_points;
    const std::vector<int32_t> ids = {0, 1, 2};
    const std::vector<int32_t> cnt = {3};
    nodrix_array p = f32_rows(pts, 3);
    nodrix_array ix = i32_list(ids);
    nodrix_array ct = i32_list(cnt);
    nodrix_array uv = f32_rows({}, 2);
    nodrix_array ui = i32_list({});
    const nodrix_gl_functions gl = GlRecorder::table();
    char msg[512];
    const auto call = [&] {
        GlRecorder::calls.clear();
        return nodrix_for_tests()->draw_mesh_opengl(&p, &ix, &ct, &uv, &ui, 0, 0, 0, &gl, msg, sizeof msg);
    };
    ix.ndim = 2;
    uv.ndim = 1;
    EXPECT_EQ(call(), NODRIX_E_VALUE);
    EXPECT_STREQ(msg, "array has incorrect number of dimensions: 2; expected 1");
    ix.ndim = 1;
    EXPECT_EQ(call(), NODRIX_E_VALUE);
    EXPECT_STREQ(msg, "array has incorrect number of dimensions: 1; expected 2");
    uv.ndim = 2;
    ui.dtype = NODRIX_INT64;
    EXPECT_EQ(call(), NODRIX_E_TYPE);
    EXPECT_NE(std::string(msg).find("draw_mesh_opengl(): incompatible function arguments"), std::string::npos);
    EXPECT_TRUE(GlRecorder::calls.empty());
    ui.dtype = NODRIX_INT32;
    nodrix_gl_functions partial = gl;
    partial.polygon_offset = nullptr;
    GlRecorder::calls.clear();
    EXPECT_EQ(nodrix_for_tests()->draw_mesh_opengl(&p, &ix, &ct, &uv, &ui, 0, 0, 0, &partial, msg, sizeof msg),
              NODRIX_E_TYPE);
    EXPECT_TRUE(GlRecorder::calls.empty());
    EXPECT_EQ(call(), NODRIX_OK) << msg;
}
