// Mesh data on the stage: USDA in the form the export writes read back to the
// same arrays (also by tinyusdz), and the primvar writes of the projection.

#include "core/export/geometry_writers.h"
#include "core/export/scene_writer.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentile {
namespace {

struct Mesh
{
    std::vector<float> points; // xyz
    std::vector<int> counts;
    std::vector<int> indices;
    std::vector<float> uvs; // uv pairs
    std::optional<std::vector<int>> uv_indices;
};

std::string fixed6(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

std::string join_tuples(const std::vector<float> &v, int width)
{
    std::string s;
    for (std::size_t i = 0; i < v.size(); i += static_cast<std::size_t>(width)) {
        if (i)
            s += ", ";
        s += "(";
        for (int k = 0; k < width; ++k) {
            if (k)
                s += ", ";
            s += fixed6(v[i + static_cast<std::size_t>(k)]);
        }
        s += ")";
    }
    return s;
}

std::string join_ints(const std::vector<int> &v)
{
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i)
        s += (i ? ", " : "") + std::to_string(v[i]);
    return s;
}

std::string interpolation_of(const Mesh &m)
{
    if (m.uv_indices && m.uv_indices->size() == m.indices.size())
        return "faceVarying";
    if (m.uvs.size() / 2 == m.indices.size())
        return "faceVarying";
    return "vertex";
}

// The geometry file of the export: one mesh at the root.
std::string geo_usda(const Mesh &m, const std::string &prim, const char *nl)
{
    std::string s = std::string("#usda 1.0") + nl + "(" + nl + "    defaultPrim = \"" + prim + "\"" + nl +
                    "    upAxis = \"Y\"" + nl + "    metersPerUnit = 1" + nl + ")" + nl + nl + "def Mesh \"" +
                    prim + "\"" + nl + "{" + nl;
    s += "    float3[] extent = [(-1.000000, -1.000000, -1.000000), (1.000000, 1.000000, 1.000000)]";
    s += nl;
    s += "    int[] faceVertexCounts = [" + join_ints(m.counts) + "]" + nl;
    s += "    int[] faceVertexIndices = [" + join_ints(m.indices) + "]" + nl;
    s += "    point3f[] points = [" + join_tuples(m.points, 3) + "]" + nl;
    s += std::string("    uniform token subdivisionScheme = \"none\"") + nl;
    if (!m.uvs.empty()) {
        const bool indexed = m.uv_indices && m.uv_indices->size() == m.indices.size();
        for (const char *name : {"st", "uv"}) {
            s += std::string("        texCoord2f[] primvars:") + name + " = [" + join_tuples(m.uvs, 2) + "] (" +
                 nl;
            s += "            interpolation = \"" + interpolation_of(m) + "\"" + nl;
            s += std::string("        )") + nl;
            if (indexed)
                s += std::string("        int[] primvars:") + name + ":indices = [" + join_ints(*m.uv_indices) +
                     "]" + nl;
        }
    }
    return s + "}" + nl;
}

// The scene file of the export: the mesh inside World/Model, with the materials.
std::string scene_usda(const Mesh &m)
{
    std::string s = R"(#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Y"
    metersPerUnit = 0.01
)

def Xform "World"
{
    def Xform "Model" (
    ){
        rel material:binding = </World/Materials/Base_Material>
        
        def Mesh "Mesh"
        {
)";
    s += "            point3f[]  points = [" + join_tuples(m.points, 3) + "]\n";
    s += "            int[]      faceVertexCounts   = [" + join_ints(m.counts) + "]\n";
    s += "            int[]      faceVertexIndices  = [" + join_ints(m.indices) + "]\n";
    s += "            texCoord2f[] primvars:st = [" + join_tuples(m.uvs, 2) + "] (\n";
    s += "                interpolation = \"" + interpolation_of(m) + "\"\n            )\n";
    if (m.uv_indices)
        s += "            int[] primvars:st:indices = [" + join_ints(*m.uv_indices) + "]\n";
    s += R"(            uniform token subdivisionScheme = "none"
        }
    }

    def Scope "Materials"
    {
        def Material "Base_Material"
        {
            token outputs:surface.connect = </World/Materials/Base_Material/PBRShader.outputs:surface>

            def Shader "PrimvarReader"
            {
                uniform token info:id = "UsdPrimvarReader_float2"
                token  inputs:varname = "st"
                float2 outputs:result
            }
            
            def Shader "BaseColorTex"
            {
                uniform token info:id = "UsdUVTexture"
                asset  inputs:file  = @./textures/base.png@
                token  inputs:wrapS = "repeat"
                float2 inputs:st.connect = </World/Materials/Base_Material/PrimvarReader.outputs:result>
                color3f outputs:rgb
                float   outputs:a
            }

            def Shader "PBRShader"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor.connect  = </World/Materials/Base_Material/BaseColorTex.outputs:rgb>
                float   inputs:metallic              = 0.0000
                float   inputs:roughness             = 0.9000
                int     inputs:useSpecularWorkflow   = 0
                token   outputs:surface
            }
        }
    }
}
)";
    return s;
}

// Coordinates are multiples of 1/64, exact in binary and in 6 decimals, so the
// read-back floats must be equal, not merely close.
Mesh random_mesh(unsigned seed, int faces, bool indexed_uvs, bool face_varying)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coord(-640, 640), corners(3, 5);
    Mesh m;
    const int n_points = faces + 3;
    for (int i = 0; i < n_points * 3; ++i)
        m.points.push_back(static_cast<float>(coord(rng)) / 64.0f);
    std::uniform_int_distribution<int> pick(0, n_points - 1);
    for (int f = 0; f < faces; ++f) {
        const int c = corners(rng);
        m.counts.push_back(c);
        for (int k = 0; k < c; ++k)
            m.indices.push_back(pick(rng));
    }
    std::uniform_int_distribution<int> uvc(0, 64);
    const std::size_t n_uvs = indexed_uvs ? 17 : (face_varying ? m.indices.size() : n_points);
    for (std::size_t i = 0; i < n_uvs * 2; ++i)
        m.uvs.push_back(static_cast<float>(uvc(rng)) / 64.0f);
    if (indexed_uvs) {
        std::uniform_int_distribution<int> uvi(0, 16);
        m.uv_indices.emplace();
        for (std::size_t i = 0; i < m.indices.size(); ++i)
            m.uv_indices->push_back(uvi(rng));
    }
    return m;
}

void expect_mesh(const UsdStage &stage, const char *path, const Mesh &m)
{
    UsdPrim *p = stage.get_prim_at_path(path);
    ASSERT_NE(p, nullptr);
    const UsdGeomMesh mesh(*p);
    EXPECT_EQ(mesh.get_points(), m.points);
    EXPECT_EQ(mesh.get_face_vertex_counts(), m.counts);
    EXPECT_EQ(mesh.get_face_vertex_indices(), m.indices);
    EXPECT_EQ(mesh.get_primvar2("st"), m.uvs);
    EXPECT_EQ(mesh.get_primvar_indices("st"), m.uv_indices);
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), interpolation_of(m));
}

TEST(UsdGeomMesh, ExportFormsReadBackToTheSameArrays)
{
    struct Case
    {
        const char *name;
        bool indexed;
        bool face_varying;
        bool scene;
        const char *nl;
    };
    const Case cases[] = {
        {"geo, indexed face-varying", true, true, false, "\n"},
        {"geo, face-varying without indices, CRLF", false, true, false, "\r\n"},
        {"geo, per point", false, false, false, "\n"},
        {"scene, indexed", true, true, true, "\n"},
        {"scene, per point", false, false, true, "\n"},
    };
    const QString dir = test::test_output_dir();
    unsigned seed = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m = random_mesh(seed++, 40, c.indexed, c.face_varying);
        const std::string text = c.scene ? scene_usda(m) : geo_usda(m, "mesh_0", c.nl);
        const QString path = dir + QStringLiteral("/case%1.usda").arg(seed);
        test::write_file(path, QByteArray::fromStdString(text));
        const UsdStagePtr stage = UsdStage::open(path);
        expect_mesh(*stage, c.scene ? "/World/Model/Mesh" : "/mesh_0", m);
        if (!c.scene) {
            UsdGeomMesh geo(*stage->get_prim_at_path("/mesh_0"));
            EXPECT_EQ(geo.get_primvar2("uv"), m.uvs);
        }
        std::string why;
        const auto theirs = test::tinyusdz_meshes(path, &why);
        if (!theirs) {
            GTEST_LOG_(INFO) << "tinyusdz comparison skipped: " << why;
            continue;
        }
        test::expect_same_meshes(test::mesh_summaries(*stage), *theirs);
    }
}

MeshData mesh_data_of(const Mesh &m)
{
    MeshData d;
    for (std::size_t i = 0; i < m.points.size(); i += 3)
        d.points.push_back({m.points[i], m.points[i + 1], m.points[i + 2]});
    d.face_vertex_counts = m.counts;
    d.face_vertex_indices = m.indices;
    for (std::size_t i = 0; i < m.uvs.size(); i += 2)
        d.uvs.push_back({m.uvs[i], m.uvs[i + 1]});
    d.uv_indices = m.uv_indices.value_or(std::vector<int>{});
    return d;
}

QByteArray obj_text(const Mesh &m)
{
    std::string s;
    for (std::size_t i = 0; i < m.points.size(); i += 3)
        s += "v " + fixed6(m.points[i]) + " " + fixed6(m.points[i + 1]) + " " + fixed6(m.points[i + 2]) + "\n";
    for (std::size_t i = 0; i < m.uvs.size(); i += 2)
        s += "vt " + fixed6(m.uvs[i]) + " " + fixed6(m.uvs[i + 1]) + "\n";
    std::size_t corner = 0;
    for (const int c : m.counts) {
        s += "f";
        for (int k = 0; k < c; ++k, ++corner)
            s += " " + std::to_string(m.indices[corner] + 1) + "/" +
                 std::to_string((*m.uv_indices)[corner] + 1);
        s += "\n";
    }
    return QByteArray::fromStdString(s);
}

// The export's own writers: scene.usda from mesh data, the geometry USDA from an OBJ.
TEST(UsdGeomMesh, WritersOutputReadsBack)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        bool indexed;
        bool face_varying;
    };
    const Case cases[] = {{"indexed face-varying", true, true},
                          {"face-varying without indices", false, true},
                          {"per point", false, false}};
    unsigned seed = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m = random_mesh(seed++, 30, c.indexed, c.face_varying);
        const QString scene = dir + QStringLiteral("/scene%1.usda").arg(seed);
        build_usd_scene_layered(scene, mesh_data_of(m), Json::object());
        const UsdStagePtr stage = UsdStage::open(scene);
        expect_mesh(*stage, "/World/Model/Mesh", m);
        std::string why;
        if (const auto theirs = test::tinyusdz_meshes(scene, &why))
            test::expect_same_meshes(test::mesh_summaries(*stage), *theirs);
        else
            GTEST_LOG_(INFO) << "tinyusdz comparison skipped: " << why;
    }
    // geometry USDA through an OBJ with UV numbers on every corner
    const Mesh m = random_mesh(7, 30, true, true);
    const QString obj = test::write_file(dir + QStringLiteral("/source.obj"), obj_text(m));
    const QString geo = dir + QStringLiteral("/source_geo.usda");
    ASSERT_TRUE(_write_geo_usda(obj, geo));
    const UsdStagePtr stage = UsdStage::open(geo);
    expect_mesh(*stage, "/mesh_0", m);
    EXPECT_EQ(UsdGeomMesh(*stage->get_prim_at_path("/mesh_0")).get_primvar_indices("uv"), m.uv_indices);
}

TEST(UsdGeomMesh, InMemoryMeshAndPrimvarWrites)
{
    const UsdStagePtr stage = UsdStage::create_in_memory();
    UsdGeomMesh mesh = UsdGeomMesh::define(*stage, "/Mesh");
    EXPECT_FALSE(mesh.get_points());
    EXPECT_FALSE(mesh.get_primvar2("st"));
    EXPECT_FALSE(mesh.get_primvar_indices("st"));
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "constant");

    mesh.set_points({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
    mesh.set_face_vertex_counts({4});
    mesh.set_face_vertex_indices({0, 1, 2, 3});
    mesh.set_primvar2("st", {0, 0, 1, 0, 1, 1}, "faceVarying");
    mesh.set_primvar_indices("st", {0, 1, 2, 1});
    ASSERT_EQ(stage->traverse().size(), 1u);
    EXPECT_EQ(mesh.get_points()->size(), 12u);
    EXPECT_EQ(mesh.get_face_vertex_counts(), (std::vector<int>{4}));
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "faceVarying");
    EXPECT_EQ(mesh.get_primvar_indices("st"), (std::vector<int>{0, 1, 2, 1}));

    // replaced by a projection: per point, indices blocked
    mesh.set_primvar2("st", {0.5f, 0.5f, 1, 0, 1, 1, 0, 1}, "vertex");
    mesh.block_primvar_indices("st");
    EXPECT_EQ(mesh.get_primvar2("st"), (std::vector<float>{0.5f, 0.5f, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "vertex");
    EXPECT_FALSE(mesh.get_primvar_indices("st"));
    const UsdAttribute *st = mesh.prim().find_attribute("primvars:st");
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->type_name, "texCoord2f[]");
    int interpolations = 0;
    for (const UsdMetadatum &md : st->metadata)
        interpolations += md.key == "interpolation";
    EXPECT_EQ(interpolations, 1);
    const UsdAttribute *idx = mesh.prim().find_attribute("primvars:st:indices");
    ASSERT_NE(idx, nullptr);
    EXPECT_TRUE(idx->default_value.is_blocked());
    // and indexed again after a restore
    mesh.set_primvar_indices("st", {3, 2, 1, 0});
    EXPECT_EQ(mesh.get_primvar_indices("st"), (std::vector<int>{3, 2, 1, 0}));
}

TEST(UsdGeomMesh, ReadsOtherStorageTypesAndRejectsMismatches)
{
    const UsdStagePtr stage = UsdStage::open_from_text(R"(#usda 1.0
def Mesh "Doubles" {
    point3d[] points = [(0.1, 0.2, 0.3)]
    texCoord2d[] primvars:st = [(0.25, 0.75)] ( interpolation = "vertex" )
    int[] primvars:st:indices = None
}
def Mesh "Wrong" {
    float2[] points = [(1, 2)]
    int2[] faceVertexCounts = [(3, 3)]
    float3[] primvars:st = [(1, 2, 3)]
    texCoord2f[] primvars:uv.timeSamples = { 0: [(1, 2)] }
}
def Mesh "Empty" {
    point3f[] points = []
    int[] faceVertexIndices = []
}
)",
                                                       "types.usda");
    const UsdGeomMesh d(*stage->get_prim_at_path("/Doubles"));
    EXPECT_EQ(d.get_points(), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(d.get_primvar2("st"), (std::vector<float>{0.25f, 0.75f}));
    EXPECT_EQ(d.get_primvar_interpolation("st"), "vertex");
    EXPECT_FALSE(d.get_primvar_indices("st"));
    const UsdGeomMesh w(*stage->get_prim_at_path("/Wrong"));
    EXPECT_FALSE(w.get_points());
    EXPECT_FALSE(w.get_face_vertex_counts());
    EXPECT_FALSE(w.get_primvar2("st"));
    EXPECT_FALSE(w.get_primvar2("uv"));
    const UsdGeomMesh e(*stage->get_prim_at_path("/Empty"));
    ASSERT_TRUE(e.get_points());
    EXPECT_TRUE(e.get_points()->empty());
    EXPECT_EQ(e.get_face_vertex_indices(), std::vector<int>{});
}

} // namespace
} // namespace zentile
