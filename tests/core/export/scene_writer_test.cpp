#include "core/export/scene_writer.h"

#include "../../support/sample_meshes.h"
#include "../../support/test_support.h"
#include "../../support/validators.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

// Everything up to the point where the mesh block goes, with the Model prim still open. The
// comparison is exact, so the line that holds only spaces near the end must keep them.
const char *scene_head = R"(#usda 1.0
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
        
)";

// Closes the Model prim and adds the material. metallic and roughness are texts already in the
// four-decimal form of the file, and prefix is the folder part before /base.png. With an empty
// mesh this follows scene_head directly.
std::string scene_tail(const char *metallic, const char *roughness, const char *prefix)
{
    // The first piece must be a std::string, because two character pointers cannot be joined with
    // +.
    return std::string(R"(    }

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
            
            def Shader "UVTransform"
            {
                uniform token info:id = "UsdTransform2d"
                float2 inputs:in.connect = </World/Materials/Base_Material/PrimvarReader.outputs:result>
                float2 inputs:scale = (1.000000, 1.000000)
                float2 inputs:translation = (0.000000, 0.000000)
                float2 outputs:result
            }

            def Shader "BaseColorTex"
            {
                uniform token info:id = "UsdUVTexture"
                asset  inputs:file  = @)") +
           prefix + R"(/base.png@
                token  inputs:wrapS = "repeat"
                token  inputs:wrapT = "repeat"
                float2 inputs:st.connect = </World/Materials/Base_Material/UVTransform.outputs:result>
                color3f outputs:rgb
                float   outputs:a
            }

            def Shader "PBRShader"
            {
                uniform token info:id = "UsdPreviewSurface"
                color3f inputs:diffuseColor.connect  = </World/Materials/Base_Material/BaseColorTex.outputs:rgb>
                float   inputs:opacity.connect       = </World/Materials/Base_Material/BaseColorTex.outputs:a>
                float   inputs:metallic              = )" +
           metallic + "\n                float   inputs:roughness             = " + roughness + R"(
                int     inputs:useSpecularWorkflow   = 0
                token   outputs:surface
            }
        }
    }
}
)";
}

TEST(SceneWriter, QuadGolden)
{
    const QString path = test::test_output_dir() + QStringLiteral("/scene.usda");
    const Json material = Json::object({{"metallic", 1}, {"roughness", 0.25}});
    EXPECT_EQ(build_usd_scene_layered(path, test::quad_mesh(), material), path);
    const std::string mesh_block = R"(        def Mesh "Mesh"
        {
            point3f[]  points = [(0.000000, 0.000000, 0.000000), (1.000000, 0.000000, 0.000000), (1.000000, 1.000000, 0.000000), (0.000000, 1.000000, 0.000000)]
            int[]      faceVertexCounts   = [4]
            int[]      faceVertexIndices  = [0, 1, 2, 3]
            texCoord2f[] primvars:st = [(0.000000, 0.000000), (1.000000, 0.000000), (1.000000, 1.000000), (0.000000, 1.000000)] (
                interpolation = "faceVarying"
            )
            texCoord2f[] primvars:uv = [(0.000000, 0.000000), (1.000000, 0.000000), (1.000000, 1.000000), (0.000000, 1.000000)] (
                interpolation = "faceVarying"
            )
            uniform token subdivisionScheme = "none"
        }
)";
    EXPECT_EQ(test::read_text(path),
              test::platform_text(scene_head + mesh_block + scene_tail("1.0000", "0.2500", "./textures")));
}

TEST(SceneWriter, IndexedPentagonGolden)
{
    const QString path = test::test_output_dir() + QStringLiteral("/scene.usda");
    build_usd_scene_layered(path, test::pentagon_mesh(), Json::object({{"metallic", 0.5}}));
    const std::string st = "[(0.200000, 0.000000), (0.800000, 0.000000), (1.000000, 0.600000), "
                           "(0.500000, 1.000000), (0.000000, 0.600000)]";
    const std::string mesh_block =
        "        def Mesh \"Mesh\"\n"
        "        {\n"
        "            point3f[]  points = [(0.000000, 0.000000, 0.000000), (2.000000, 0.000000, "
        "0.000000), (2.500000, 1.500000, 0.000000), (1.000000, 2.250000, 0.000000), (-0.500000, "
        "1.500000, 0.000000)]\n"
        "            int[]      faceVertexCounts   = [5]\n"
        "            int[]      faceVertexIndices  = [0, 1, 2, 3, 4]\n"
        "            texCoord2f[] primvars:st = " +
        st +
        " (\n"
        "                interpolation = \"faceVarying\"\n"
        "            )\n"
        "            int[] primvars:st:indices = [4, 3, 2, 1, 0]\n"
        "            texCoord2f[] primvars:uv = " +
        st +
        " (\n"
        "                interpolation = \"faceVarying\"\n"
        "            )\n"
        "            int[] primvars:uv:indices = [4, 3, 2, 1, 0]\n"
        "            uniform token subdivisionScheme = \"none\"\n"
        "        }\n";
    EXPECT_EQ(test::read_text(path),
              test::platform_text(scene_head + mesh_block + scene_tail("0.5000", "0.9000", "./textures")));
}

// Without points no Mesh prim is written, yet the model keeps its material binding. An empty
// material object gives metallic 0 and roughness 0.9, and the fourth argument replaces the texture
// folder.
TEST(SceneWriter, EmptyMeshKeepsBindingAndMaterials)
{
    const QString path = test::test_output_dir() + QStringLiteral("/scene.usda");
    build_usd_scene_layered(path, MeshData{}, Json::object(), QStringLiteral("./tex"));
    EXPECT_EQ(test::read_text(path), test::platform_text(scene_head + scene_tail("0.0000", "0.9000", "./tex")));
}

TEST(SceneWriter, TextureBlocksTable)
{
    struct Case
    {
        const char *name;
        MeshData mesh;
        std::vector<std::string> wanted;
        std::vector<std::string> unwanted;
    };
    const Case cases[] = {
        {"points but no uvs",
         test::no_uv_mesh(),
         {"texCoord2f[] primvars:st = [] (\n                interpolation = \"vertex\"",
          "texCoord2f[] primvars:uv = [] (\n                interpolation = \"vertex\""},
         {"indices"}},
        {"per point",
         test::per_point_mesh(),
         {"interpolation = \"vertex\"", "(2.000000, 1.000000, -0.500000)]"},
         {"indices", "faceVarying"}},
        {"face-varying without indices", test::face_varying_mesh(), {"faceVarying"}, {"indices"}},
        {"indexed pentagon",
         test::pentagon_mesh(),
         {")\n            int[] primvars:st:indices = [4, 3, 2, 1, 0]\n            texCoord2f[] "
          "primvars:uv",
          ")\n            int[] primvars:uv:indices = [4, 3, 2, 1, 0]\n            uniform token",
          "int[]      faceVertexCounts   = [5]"},
         {"vertex\""}},
    };
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/scene.usda");
        build_usd_scene_layered(path, c.mesh, Json::object());
        std::string text = test::read_text(path);
        std::erase(text, '\r');
        for (const auto &w : c.wanted)
            EXPECT_NE(text.find(w), std::string::npos) << w;
        for (const auto &w : c.unwanted)
            EXPECT_EQ(text.find(w), std::string::npos) << w;
    }
}

TEST(SceneWriter, FailedWriteThrowsAndKeepsOldFile)
{
    const QString dir = test::test_output_dir();
    EXPECT_THROW(build_usd_scene_layered(dir + QStringLiteral("/no/such/scene.usda"), test::quad_mesh(),
                                         Json::object()),
                 Error);
    const QString path = test::write_file(dir + QStringLiteral("/scene.usda"), "old");
    EXPECT_THROW(build_usd_scene_layered(path, test::quad_mesh(), Json::object({{"roughness", "rough"}})),
                 Error);
    EXPECT_EQ(test::read_file(path), QByteArray("old"));
}

TEST(SceneWriter, ParsedByTinyusdz)
{
    ZT_REQUIRE_READER(test::node_validators_missing());
    struct Case
    {
        const char *name;
        MeshData mesh;
        bool converts; // tinyusdz's render conversion refuses an empty "vertex" st
    };
    const Case cases[] = {
        {"quad", test::quad_mesh(), true},           {"pentagon", test::pentagon_mesh(), true},
        {"per_point", test::per_point_mesh(), true}, {"face_varying", test::face_varying_mesh(), true},
        {"indexed", test::indexed_mesh(), true},     {"no_uv", test::no_uv_mesh(), false},
    };
    const QString dir = test::test_output_dir();
    QStringList files;
    for (const Case &c : cases) {
        files << dir + QStringLiteral("/%1.usda").arg(QString::fromUtf8(c.name));
        build_usd_scene_layered(files.back(), c.mesh, Json::object());
    }
    files << dir + QStringLiteral("/empty.usda");
    build_usd_scene_layered(files.back(), MeshData{}, Json::object());
    const auto checks = test::run_usdcheck(files);
    ASSERT_EQ(checks.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(checks[i].layer_ok) << checks[i].error.toStdString();
        ASSERT_EQ(checks[i].meshes.size(), 1u);
        const auto &m = checks[i].meshes[0];
        EXPECT_EQ(m.path, QStringLiteral("/World/Model/Mesh"));
        EXPECT_EQ(m.points, static_cast<int>(c.mesh.points.size()));
        EXPECT_EQ(m.faces, static_cast<int>(c.mesh.face_vertex_counts.size()));
        EXPECT_EQ(m.face_vertex_indices, static_cast<int>(c.mesh.face_vertex_indices.size()));
        EXPECT_EQ(m.st, static_cast<int>(c.mesh.uvs.size()));
        EXPECT_EQ(m.st_indices, static_cast<int>(c.mesh.uv_indices.size()));
        EXPECT_EQ(m.st_interpolation,
                  c.mesh.uvs_face_varying() ? QStringLiteral("faceVarying") : QStringLiteral("vertex"));
        if (c.converts) {
            EXPECT_TRUE(checks[i].render_ok) << checks[i].render_error.toStdString();
            EXPECT_EQ(checks[i].render_meshes, 1);
        }
    }
    EXPECT_TRUE(checks.back().layer_ok) << checks.back().error.toStdString();
    EXPECT_TRUE(checks.back().meshes.empty());
}

} // namespace
} // namespace zentile
