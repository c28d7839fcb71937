#include "core/export/geometry_writers.h"

#include "../../support/sample_meshes.h"
#include "../../support/test_support.h"
#include "../../support/validators.h"
#include "core/util/log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

// Lines of a written file, line breaks removed.
std::vector<std::string> face_lines(const QString &path)
{
    std::vector<std::string> out;
    for (const QByteArray &l : test::read_file(path).split('\n')) {
        const std::string s = QByteArray(l).replace('\r', "").toStdString();
        if (s.rfind("f ", 0) == 0)
            out.push_back(s);
    }
    return out;
}

TEST(ProjectedObj, QuadGolden)
{
    const QString path = test::test_output_dir() + QStringLiteral("/source.obj");
    ASSERT_TRUE(_write_projected_obj(path, test::quad_mesh()));
    EXPECT_EQ(test::read_text(path),
              test::platform_text("# source.obj  \u2014  geometry from original, UVs projected by Zentile\n"
                                  "# UVs match base.png / masks exactly; no UV correction needed.\n"
                                  "\n"
                                  "v 0.000000 0.000000 0.000000\n"
                                  "v 1.000000 0.000000 0.000000\n"
                                  "v 1.000000 1.000000 0.000000\n"
                                  "v 0.000000 1.000000 0.000000\n"
                                  "vt 0.000000 0.000000\n"
                                  "vt 1.000000 0.000000\n"
                                  "vt 1.000000 1.000000\n"
                                  "vt 0.000000 1.000000\n"
                                  "g Zentile_Mesh\n"
                                  "f 1/1 2/2 3/3 4/4\n"));
}

// Adds four more UVs after the original four and points the corners at the new ones. A writer that
// ignored uv_indices would give 1/1, while the right answer for corner 0 is index 4, written as
// 1/5.
MeshData quad_with_uv_indices()
{
    MeshData m = test::quad_mesh();
    for (int i = 0; i < 4; ++i)
        m.uvs.push_back({0.5, 0.5});
    m.uv_indices = std::vector<int>{4, 5, 6, 7};
    return m;
}

TEST(ProjectedObj, FaceCornersTable)
{
    struct Case
    {
        const char *name;
        MeshData mesh;
        std::vector<std::string> faces;
    };
    MeshData short_indices = test::indexed_mesh();
    short_indices.uv_indices.resize(6);
    const Case cases[] = {
        {"quad with uv indices", quad_with_uv_indices(), {"f 1/5 2/6 3/7 4/8"}},
        {"pentagon indexed", test::pentagon_mesh(), {"f 1/5 2/4 3/3 4/2 5/1"}},
        {"per point", test::per_point_mesh(), {"f 1/1 2/2 5/5 4/4", "f 2/2 3/3 6/6 5/5"}},
        {"face-varying, no indices", test::face_varying_mesh(), {"f 1/1 2/2 5/3 4/4", "f 2/5 3/6 6/7 5/8"}},
        {"indexed", test::indexed_mesh(), {"f 1/1 2/2 5/3 4/4", "f 2/2 3/5 6/6 5/7"}},
        {"corners without an index left out", short_indices, {"f 1/1 2/2 5/3 4/4", "f 2/2 3/5"}},
    };
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/") + QString::fromUtf8(c.name) + QStringLiteral(".obj");
        ASSERT_TRUE(_write_projected_obj(path, c.mesh));
        EXPECT_EQ(face_lines(path), c.faces);
    }
}

// Six decimals round -1e-9 and -4e-7 to zero, yet the minus sign must survive, as it does in
// printf-style formatting. 2.0000004 rounds to 2.000000 in the same pass.
TEST(ProjectedObj, NegativeZeroKeepsItsSign)
{
    MeshData m = test::quad_mesh();
    m.points[0] = {-1e-9, -0.0, 2.0000004};
    m.uvs[0] = {-4e-7, 0.25};
    const QString path = test::test_output_dir() + QStringLiteral("/source.obj");
    ASSERT_TRUE(_write_projected_obj(path, m));
    const std::string text = test::read_text(path);
    EXPECT_NE(text.find("v -0.000000 -0.000000 2.000000"), std::string::npos) << text;
    EXPECT_NE(text.find("vt -0.000000 0.250000"), std::string::npos) << text;
}

TEST(ProjectedObj, UnusableMeshCopiesTheModel)
{
    struct Case
    {
        const char *name;
        MeshData mesh;
    };
    MeshData two_points = test::quad_mesh();
    two_points.points.resize(2);
    two_points.face_vertex_indices = {0, 1, 1};
    two_points.face_vertex_counts = {3};
    MeshData vertex_past_end = test::quad_mesh();
    vertex_past_end.face_vertex_indices[2] = 4;
    MeshData uv_index_past_end = quad_with_uv_indices();
    uv_index_past_end.uv_indices[0] = 8;
    MeshData counts_too_many = test::quad_mesh();
    counts_too_many.face_vertex_counts = {4, 3};
    MeshData per_point_short = test::per_point_mesh();
    per_point_short.uvs.resize(5);
    const Case cases[] = {
        {"two points", two_points},
        {"no texture coordinates", test::no_uv_mesh()},
        {"vertex index past the end", vertex_past_end},
        {"uv index past the end", uv_index_past_end},
        {"counts beyond the corners", counts_too_many},
        {"fewer per-point uvs than points", per_point_short},
    };
    const QString dir = test::test_output_dir();
    const QString model = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    const QDateTime old_time = QDateTime::fromSecsSinceEpoch(1600000000);
    {
        QFile f(model);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old_time, QFileDevice::FileModificationTime));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir + QStringLiteral("/source.obj");
        QFile::remove(out);
        EXPECT_FALSE(_write_projected_obj(out, c.mesh, model));
        EXPECT_EQ(test::read_file(out), test::two_group_obj());
        EXPECT_EQ(QFileInfo(out).lastModified(), old_time);
        // Without a model nothing is written.
        QFile::remove(out);
        EXPECT_FALSE(_write_projected_obj(out, c.mesh));
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(ProjectedObj, NeverWritesOverTheModel)
{
    const QString dir = test::test_output_dir();
    const QString model = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    std::vector<std::string> log;
    set_log_sink([&log](const std::string &l) { log.push_back(l); });
    EXPECT_FALSE(_write_projected_obj(dir + QStringLiteral("/./model.obj"), test::quad_mesh(), model));
    set_log_sink({});
    EXPECT_EQ(test::read_file(model), test::two_group_obj());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[PBR_v2] _write_projected_obj failed: ", 0), 0u) << log[0];
}

TEST(ProjectedObj, FailedWriteFallsBackToCopy)
{
    const QString dir = test::test_output_dir();
    const QString model = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    std::vector<std::string> log;
    set_log_sink([&log](const std::string &l) { log.push_back(l); });
    EXPECT_FALSE(_write_projected_obj(dir + QStringLiteral("/missing/source.obj"), test::quad_mesh(), model));
    set_log_sink({});
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("[PBR_v2] _write_projected_obj failed: ", 0), 0u) << log[0];
}

// The text expected for quad_obj below. The UV indices are the OBJ numbers less one, so 4 3 2 1
// becomes 3, 2, 1, 0, and the same UV data appears under both st and uv. The prim is called mesh_0
// when the caller passes no name.
const char *geo_quad_golden = R"(#usda 1.0
(
    defaultPrim = "mesh_0"
    upAxis = "Y"
    metersPerUnit = 1
)

def Mesh "mesh_0"
{
    float3[] extent = [(-1.000000, 0.000000, 0.000000), (1.000000, 1.000000, 5.000000)]
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    point3f[] points = [(-1.000000, 0.000000, 0.000000), (1.000000, 0.000000, 0.000000), (1.000000, 1.000000, 0.000000), (-1.000000, 1.000000, 0.000000), (0.000000, 0.500000, 5.000000)]
    uniform token subdivisionScheme = "none"
        texCoord2f[] primvars:st = [(0.000000, 0.000000), (1.000000, 0.000000), (1.000000, 1.000000), (0.000000, 1.000000)] (
            interpolation = "faceVarying"
        )
        int[] primvars:st:indices = [3, 2, 1, 0]
        texCoord2f[] primvars:uv = [(0.000000, 0.000000), (1.000000, 0.000000), (1.000000, 1.000000), (0.000000, 1.000000)] (
            interpolation = "faceVarying"
        )
        int[] primvars:uv:indices = [3, 2, 1, 0]
}
)";

// The texture numbers run against the vertex numbers, so mixing up the two index lists changes the
// output. The fifth vertex belongs to no face and reaches z = 5, which shows in the extent.
const QByteArray quad_obj = QByteArrayLiteral("v -1 0 0\nv 1 0 0\nv 1 1 0\nv -1 1 0\nv 0 0.5 5\n"
                                              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                              "f 1/4 2/3 3/2 4/1\n");

TEST(GeoUsda, IndexedQuadGolden)
{
    const QString dir = test::test_output_dir();
    const QString obj = test::write_file(dir + QStringLiteral("/source.obj"), quad_obj);
    ASSERT_TRUE(_write_geo_usda(obj, dir + QStringLiteral("/source_geo.usda")));
    // The extent includes the point that no face uses.
    EXPECT_EQ(test::read_text(dir + QStringLiteral("/source_geo.usda")), test::platform_text(geo_quad_golden));
}

TEST(GeoUsda, NoTextureCoordinatesGolden)
{
    const QString dir = test::test_output_dir();
    const QString obj = test::write_file(dir + QStringLiteral("/extras.obj"),
                                         "o cap\nv 0 0 0\nv 1 0 0\nv 0 0 -1.25\nf 1 2 3\n");
    ASSERT_TRUE(_write_geo_usda(obj, dir + QStringLiteral("/extras_geo.usda"), QStringLiteral("cap")));
    EXPECT_EQ(test::read_text(dir + QStringLiteral("/extras_geo.usda")), test::platform_text(R"(#usda 1.0
(
    defaultPrim = "cap"
    upAxis = "Y"
    metersPerUnit = 1
)

def Mesh "cap"
{
    float3[] extent = [(0.000000, 0.000000, -1.250000), (1.000000, 0.000000, 0.000000)]
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    point3f[] points = [(0.000000, 0.000000, 0.000000), (1.000000, 0.000000, 0.000000), (0.000000, 0.000000, -1.250000)]
    uniform token subdivisionScheme = "none"
}
)"));
}

TEST(GeoUsda, InterpolationTable)
{
    struct Case
    {
        const char *name;
        QByteArray obj;
        const char *interpolation;
        bool index_lines;
    };
    const Case cases[] = {
        {"indexed", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\n", "faceVarying", true},
        {"as many uvs as corners, some corners unnumbered",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2 3//1\n", "faceVarying", false},
        {"per point",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
         "f 1 2 3\nf 1 3 4\n",
         "vertex", false},
    };
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString obj = test::write_file(dir + QStringLiteral("/m.obj"), c.obj);
        const QString usda = dir + QStringLiteral("/m.usda");
        ASSERT_TRUE(_write_geo_usda(obj, usda));
        const std::string text = test::read_text(usda);
        EXPECT_NE(text.find(std::string("interpolation = \"") + c.interpolation + "\""), std::string::npos);
        EXPECT_EQ(text.find("primvars:st:indices") != std::string::npos, c.index_lines);
        EXPECT_EQ(text.find("primvars:uv:indices") != std::string::npos, c.index_lines);
    }
}

TEST(GeoUsda, FailuresGiveFalse)
{
    const QString dir = test::test_output_dir();
    const QString obj = test::write_file(dir + QStringLiteral("/source.obj"), quad_obj);
    // The face names vertices 2 and 3 although only one exists. The next file is valid as far as
    // it goes but has no face to write.
    const QString bad = test::write_file(dir + QStringLiteral("/bad.obj"), "v 0 0 0\nf 1 2 3\n");
    const QString faceless = test::write_file(dir + QStringLiteral("/faceless.obj"), "v 0 0 0\n");
    const QString usda = dir + QStringLiteral("/out.usda");
    // Old content at the target shows that the four failures below, from an empty path to an OBJ
    // without faces, leave an existing file untouched.
    test::write_file(usda, "old");
    EXPECT_FALSE(_write_geo_usda(QString(), usda));
    EXPECT_FALSE(_write_geo_usda(dir + QStringLiteral("/none.obj"), usda));
    EXPECT_FALSE(_write_geo_usda(bad, usda));
    EXPECT_FALSE(_write_geo_usda(faceless, usda));
    EXPECT_EQ(test::read_file(usda), QByteArray("old"));
    // Never over its own input, never a partial file.
    EXPECT_FALSE(_write_geo_usda(obj, obj));
    EXPECT_EQ(test::read_file(obj), quad_obj);
    std::vector<std::string> log;
    set_log_sink([&log](const std::string &l) { log.push_back(l); });
    EXPECT_FALSE(_write_geo_usda(obj, dir + QStringLiteral("/missing/out.usda")));
    set_log_sink({});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("[PBR_v2] _write_geo_usda failed: ", 0), 0u) << log[0];
}

TEST(ProjectedObj, ImportedByBlender)
{
    ZT_REQUIRE_READER(test::blender_missing());
    struct Case
    {
        const char *name;
        MeshData mesh;
        int uv_unique;
    };
    const Case cases[] = {
        {"quad", test::quad_mesh(), 4},           {"pentagon", test::pentagon_mesh(), 5},
        {"per_point", test::per_point_mesh(), 6}, {"face_varying", test::face_varying_mesh(), 8},
        {"indexed", test::indexed_mesh(), 7},
    };
    const QString dir = test::test_output_dir();
    QStringList files;
    for (const Case &c : cases) {
        files << dir + QStringLiteral("/%1.obj").arg(QString::fromUtf8(c.name));
        ASSERT_TRUE(_write_projected_obj(files.back(), c.mesh));
    }
    const auto counts = test::run_blender_obj_import(files);
    ASSERT_EQ(counts.size(), std::size(cases));
    for (size_t i = 0; i < counts.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(counts[i].imported);
        EXPECT_EQ(counts[i].vertices, static_cast<int>(c.mesh.points.size()));
        EXPECT_EQ(counts[i].faces, static_cast<int>(c.mesh.face_vertex_counts.size()));
        EXPECT_EQ(counts[i].uv_loops, static_cast<int>(c.mesh.face_vertex_indices.size()));
        EXPECT_EQ(counts[i].uv_unique, c.uv_unique);
    }
}

TEST(GeoUsda, ParsedByTinyusdz)
{
    ZT_REQUIRE_READER(test::node_validators_missing());
    struct Case
    {
        const char *name;
        MeshData mesh;
    };
    const Case cases[] = {
        {"quad", test::quad_mesh()},           {"pentagon", test::pentagon_mesh()},
        {"per_point", test::per_point_mesh()}, {"face_varying", test::face_varying_mesh()},
        {"indexed", test::indexed_mesh()},     {"no_uv", test::no_uv_mesh()},
    };
    const QString dir = test::test_output_dir();
    QStringList files;
    for (const Case &c : cases) {
        // Through the projected OBJ (or a plain one without UVs) and the OBJ reader.
        const QString obj = dir + QStringLiteral("/%1.obj").arg(QString::fromUtf8(c.name));
        if (c.mesh.uvs.empty())
            test::write_file(obj, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
        else
            ASSERT_TRUE(_write_projected_obj(obj, c.mesh));
        files << dir + QStringLiteral("/%1_geo.usda").arg(QString::fromUtf8(c.name));
        ASSERT_TRUE(_write_geo_usda(obj, files.back()));
    }
    const auto checks = test::run_usdcheck(files);
    ASSERT_EQ(checks.size(), std::size(cases));
    for (size_t i = 0; i < checks.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(checks[i].layer_ok) << checks[i].error.toStdString();
        ASSERT_EQ(checks[i].meshes.size(), 1u);
        const auto &m = checks[i].meshes[0];
        EXPECT_EQ(m.path, QStringLiteral("/mesh_0"));
        EXPECT_EQ(m.points, static_cast<int>(c.mesh.points.size()));
        EXPECT_EQ(m.faces, static_cast<int>(c.mesh.face_vertex_counts.size()));
        EXPECT_EQ(m.face_vertex_indices, static_cast<int>(c.mesh.face_vertex_indices.size()));
        EXPECT_EQ(m.st, static_cast<int>(c.mesh.uvs.size()));
        // Every projected OBJ numbers each corner's texture coordinate.
        EXPECT_EQ(m.st_indices, c.mesh.uvs.empty() ? 0 : static_cast<int>(c.mesh.face_vertex_indices.size()));
        EXPECT_TRUE(checks[i].render_ok) << checks[i].render_error.toStdString();
        EXPECT_EQ(checks[i].render_meshes, 1);
    }
}

} // namespace
} // namespace zentile
