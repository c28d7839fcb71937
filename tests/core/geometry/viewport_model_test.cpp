#include "core/geometry/viewport_model.h"

#include "../../support/test_support.h"
#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentile {
namespace {

using LogCapture = test::LogLines;

QString obj_file(const char *name, const char *text)
{
    return test::write_file(test::test_output_dir() + QStringLiteral("/") + QString::fromUtf8(name),
                            QByteArray(text));
}

constexpr const char *two_groups = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 5 5 5\nv 6 5 5\nv 6 6 5\n"
                                   "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                   "g Body\nf 1/1 2/2 3/3 4/4\ng cap\nf 5/1 6/2 7/3\n";

Record planar(const char *axis)
{
    Record r = Record::object();
    r["type"] = "Planar";
    r["axis"] = axis;
    return r;
}

TEST(ViewportModel, ObjWithIndexedUvsAndAGroupLeftOut)
{
    const QString path = obj_file("groups.obj", two_groups);
    ViewportModel m;
    LogCapture log;
    m.load_usd(path, {"Body"});
    ASSERT_TRUE(m.usd_stage);
    EXPECT_TRUE(m._is_imported_obj);
    EXPECT_EQ(m.mesh.points.size(), 7u); // every point of the file stays
    EXPECT_EQ(m.mesh.face_vertex_counts, (std::vector<std::int32_t>{4}));
    EXPECT_EQ(m.mesh.face_vertex_indices, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.mesh.uvs.size(), 4u);
    EXPECT_EQ(m.mesh.uv_indices, (std::vector<std::int32_t>{0, 1, 2, 3}));
    ASSERT_TRUE(m.mesh_bounds);
    EXPECT_EQ(m.mesh_bounds->max, (std::array<double, 3>{1, 1, 0})); // only kept faces
    EXPECT_EQ(m.original_uvs, m.mesh.uvs);
    EXPECT_TRUE(log.has("DEBUG: Attempting to load Model: " + path.toStdString() + ", Groups: ['Body']"));
    EXPECT_TRUE(log.has("DEBUG: OBJ UVs imported. 4 coords."));
    EXPECT_TRUE(log.has("DEBUG: OBJ Imported. 7 verts, 1 faces."));
    EXPECT_TRUE(log.has("DEBUG: Model has 4 UV coords \u2014 preserving original UVs."));
    const UsdGeomMesh mesh(*m.usd_stage->get_prim_at_path("/Mesh"));
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "faceVarying");
    // The camera framed the points.
    EXPECT_EQ(m.zoom, -1.5 * 6.0);

    // Group names match by their normalised form.
    m.load_usd(path, {"CAP"});
    EXPECT_EQ(m.mesh.face_vertex_counts, (std::vector<std::int32_t>{3}));
    m.load_usd(path);
    EXPECT_EQ(m.mesh.face_vertex_counts, (std::vector<std::int32_t>{4, 3}));
}

TEST(ViewportModel, ObjUvRulesAndRelativeIndices)
{
    struct Case
    {
        const char *name;
        const char *text;
        bool uvs;
        std::vector<std::int32_t> indices;
    };
    const Case cases[] = {
        {"no uv field", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1 2 3\n", false, {0, 1, 2}},
        {"face before vt",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nvt 0 0\nf 1/1 2/1 3/1\n",
         false,
         {0, 1, 2, 0, 1, 2}},
        {"relative", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n", false, {0, 1, 2}},
        {"crlf and comments",
         "# c\r\nv 0 0 0 1\r\nv 1 0 0\r\n\r\nv 0 1 0\r\nvt 0 0\r\nvt 1 1\r\nf 1/1/1 2/2/1 3/-1/1\r\n",
         true,
         {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewportModel m;
        LogCapture log;
        m.load_usd(obj_file("case.obj", c.text));
        EXPECT_EQ(m.mesh.face_vertex_indices, c.indices);
        // Without UVs of its own the model gets the default planar projection: one UV per point.
        EXPECT_EQ(log.has("No UVs found in model, applying default Planar Z projection."), !c.uvs);
        if (!c.uvs) {
            EXPECT_EQ(m.mesh.uvs.size(), m.mesh.points.size());
            EXPECT_EQ(
                m.last_projection_params.dump(),
                R"({"type":"Planar","axis":"+Z","scale_u":1.0,"scale_v":1.0,"offset_x":0.0,"offset_y":0.0})");
        } else {
            EXPECT_EQ(m.mesh.uv_indices, (std::vector<std::int32_t>{0, 1, 1}));
        }
    }
}

TEST(ViewportModel, BadModelsFailTheLoadAndAreNeverDrawn)
{
    struct Case
    {
        const char *name;
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"point past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n",
         "Error loading Model: face-vertex index 8"},
        {"uv past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/7\n",
         "Error loading Model: UV index 6"},
        {"bad number", "v 0 zero 0\n", "Error parsing OBJ: could not convert string to float"},
        {"short vertex", "v 0 0\n", "Error parsing OBJ: list index out of range"},
        {"index zero", "v 0 0 0\nf 0 1 1\n", "Error parsing OBJ: "},
        {"back past the first", "v 0 0 0\nf -2 1 1\n", "Error parsing OBJ: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewportModel m;
        m.create_default_cube();
        LogCapture log;
        m.load_usd(obj_file("bad.obj", c.text));
        EXPECT_TRUE(log.has(c.message));
        EXPECT_TRUE(log.has("Error loading Model: "));
        EXPECT_FALSE(m.usd_stage);
        EXPECT_TRUE(m.mesh.points.empty());
        EXPECT_TRUE(m.mesh.face_vertex_indices.empty());
        // A projection afterwards changes nothing.
        m.apply_projection(planar("+Z"));
        EXPECT_TRUE(m.mesh.uvs.empty());
    }
}

TEST(ViewportModel, UsdMeshesNegativeCountsAndSelection)
{
    const QString path = test::write_file(test::test_output_dir() + QStringLiteral("/two.usda"),
                                          QByteArray(R"(#usda 1.0
def Xform "Root" {
    def Mesh "Label" {
        point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
    }
    def Mesh "Mesh" {
        point3f[] points = [(0, 0, 2), (3, 0, 2), (3, 3, 2), (0, 3, 2)]
        int[] faceVertexCounts = [4]
        int[] faceVertexIndices = [0, 1, 2, 3]
        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (interpolation = "faceVarying")
        int[] primvars:st:indices = [3, 2, 1, 0]
    }
}
)"));
    ViewportModel m;
    m.load_usd(path, {"Body"});
    EXPECT_FALSE(m._is_imported_obj);
    EXPECT_EQ(m.mesh.points.size(), 4u); // "Mesh" is taken, Label is not
    EXPECT_EQ(m.mesh.uv_indices, (std::vector<std::int32_t>{3, 2, 1, 0}));
    m.load_usd(path);
    EXPECT_EQ(m.mesh.face_vertex_indices, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(m.mesh.uv_indices, (std::vector<std::int32_t>{3, 2, 1, 0}));

    const QString bad = test::write_file(test::test_output_dir() + QStringLiteral("/neg.usda"),
                                         QByteArray(R"(#usda 1.0
def Mesh "M" {
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0)]
    int[] faceVertexCounts = [-3, 6]
    int[] faceVertexIndices = [0, 1, 2]
}
)"));
    LogCapture log;
    m.load_usd(bad);
    EXPECT_TRUE(log.has("Error loading Model: face 0 has a negative vertex count"));
    EXPECT_TRUE(m.mesh.points.empty());
}

TEST(ViewportModel, BinaryUsdKeepsThePreviousModel)
{
    ViewportModel m;
    m.load_usd(obj_file("groups.obj", two_groups));
    const QString crate = test::write_file(test::test_output_dir() + QStringLiteral("/c.usdc"),
                                           QByteArray("PXR-USDC\x00\x00\x00\x00", 12));
    const auto points = m.mesh.points;
    const auto stage = m.usd_stage;
    LogCapture log;
    m.load_usd(crate);
    EXPECT_TRUE(log.has("Error loading Model: "));
    EXPECT_TRUE(log.has("binary USD"));
    EXPECT_EQ(m.mesh.points, points);
    EXPECT_EQ(m.usd_stage, stage);
}

TEST(ViewportModel, ProjectionWritesTheStageAndExtractsAgain)
{
    const QString path = obj_file("flat.obj", "v 0 0 0\nv 2 0 0\nv 2 4 0\nv 1 2 0\nf 1 2 3 4\n");
    ViewportModel m;
    m.load_usd(path);
    Record r = planar("+Z");
    r["scale_u"] = 2.0;
    r["offset_x"] = 0.25;
    m.apply_projection(r);
    ASSERT_EQ(m.mesh.uvs.size(), 4u);
    EXPECT_FLOAT_EQ(m.mesh.uvs[2][0], 1.25f);
    EXPECT_FLOAT_EQ(m.mesh.uvs[2][1], 1.0f);
    EXPECT_FLOAT_EQ(m.mesh.uvs[3][0], 0.25f);
    EXPECT_TRUE(m.mesh.uv_indices.empty());
    EXPECT_EQ(m.original_uvs, m.mesh.uvs); // the store follows every extraction
    const UsdGeomMesh mesh(*m.usd_stage->get_prim_at_path("/Mesh"));
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "vertex");
    EXPECT_FALSE(mesh.get_primvar_indices("st"));

    Record cyl = Record::object();
    cyl["type"] = "Cylindrical";
    cyl["axis"] = "+Y";
    ViewportModel c;
    c.load_usd(obj_file("ring.obj", "v 0 0 1\nv 1 0 0\nv -1 1 0\nf 1 2 3\n"));
    c.apply_projection(cyl);
    EXPECT_FLOAT_EQ(c.mesh.uvs[0][0], 0.5f);
    EXPECT_FLOAT_EQ(c.mesh.uvs[1][0], 0.75f);
    EXPECT_FLOAT_EQ(c.mesh.uvs[2][0], 0.25f);
    EXPECT_FLOAT_EQ(c.mesh.uvs[2][1], 1.0f);
    Record sph = cyl;
    sph["type"] = "Spherical";
    c.apply_projection(sph);
    EXPECT_FLOAT_EQ(c.mesh.uvs[0][1], 0.5f);
}

TEST(ViewportModel, UvSourceAndUnwrapRestore)
{
    const QString path = obj_file("groups.obj", two_groups);
    ViewportModel m;
    m.load_usd(path);
    const auto own = m.mesh.uvs;
    // A model loaded without multi-ROIs keeps no unwrap UVs: "Unwrap_uv" restores its own.
    m.apply_projection(planar("+Z"));
    EXPECT_EQ(m.mesh.uvs.size(), m.mesh.points.size());
    m.load_usd(path);
    m._unwrap_uvs.clear();
    Record unwrap = Record::object();
    unwrap["type"] = "Unwrap_uv";
    unwrap["scale_u"] = 3.0;
    m.apply_projection(unwrap);
    EXPECT_EQ(m.mesh.uvs, own);
    // Kept unwrap UVs win in any mode, whatever the scale.
    m._unwrap_uvs = {{0.5f, 0.5f}};
    m._unwrap_uv_indices = {0, 0, 0, 0, 0, 0, 0};
    m.apply_projection(unwrap);
    EXPECT_EQ(m.mesh.uvs, m._unwrap_uvs);
    EXPECT_EQ(UsdGeomMesh(*m.usd_stage->get_prim_at_path("/Mesh")).get_primvar_indices("st"),
              std::optional<std::vector<int>>(std::vector<int>{0, 0, 0, 0, 0, 0, 0}));

    // "Original" restores, keeps the record and projects nothing.
    m.load_usd(path);
    m.apply_projection(planar("+X"));
    const auto projected = m.mesh.uvs;
    m.set_uv_source("Original");
    EXPECT_EQ(m.mesh.uvs, projected); // the store holds the projected UVs until the next load
    m.load_usd(path);
    m.set_uv_source("Original");
    m.apply_projection(planar("+Y"));
    EXPECT_EQ(m.mesh.uvs, own);
    EXPECT_EQ(m.last_projection_params["axis"], "+Y");
    m.set_uv_source("Custom"); // projects the kept record again
    EXPECT_EQ(m.mesh.uvs.size(), m.mesh.points.size());
}

TEST(ViewportModel, DefaultCubeIgnoresProjectionsAndDragsReport)
{
    struct Reporter : ViewportModel
    {
        void projection_reported(const Record &r) override { reports.push_back(r); }
        std::vector<Record> reports;
    } m;
    m.create_default_cube();
    EXPECT_EQ(m.mesh.points.size(), 24u);
    EXPECT_EQ(m.mesh.face_vertex_counts, std::vector<std::int32_t>(6, 4));
    EXPECT_EQ(m.last_projection_params.dump(),
              R"({"type":"Planar","axis":"+Z","scale_u":1.0,"scale_v":1.0,"rotation":0.0})");
    const auto uvs = m.mesh.uvs;
    m.apply_projection(planar("+X"));
    EXPECT_EQ(m.mesh.uvs, uvs);
    m.reset_projection();
    m.fit_to_mesh();
    ASSERT_EQ(m.reports.size(), 2u);
    EXPECT_EQ(m.reports[1]["scale_u"].get<double>(), 1.0);
    m.active_handle = 8;
    m.drag_active_handle(10, 0);
    ASSERT_EQ(m.reports.size(), 3u);
    EXPECT_NEAR(m.reports[2]["offset_x"].get<double>(), 0.05, 1e-12);
    EXPECT_EQ(m.last_projection_params, m.reports[2]);
    ASSERT_TRUE(m.update_gizmo());
    EXPECT_EQ(m.gizmo_corners.size(), 9u);
}

TEST(ViewportModel, LabelTexturePixels)
{
    QImage img(2, 2, QImage::Format_RGBA8888);
    img.setPixelColor(0, 0, QColor(0, 0, 0, 0));   // transparent black
    img.setPixelColor(1, 0, QColor(4, 4, 4, 255)); // near black
    img.setPixelColor(0, 1, QColor(5, 0, 0, 255)); // kept
    img.setPixelColor(1, 1, QColor(200, 10, 30, 128));
    const QImage t = label_texture_pixels(img);
    // Flipped: the image's bottom row is the texture's first row.
    EXPECT_EQ(t.pixelColor(0, 0), QColor(5, 0, 0, 255));
    EXPECT_EQ(t.pixelColor(1, 0), QColor(200, 10, 30, 128));
    EXPECT_EQ(t.pixelColor(0, 1), QColor(80, 80, 80, 255));
    EXPECT_EQ(t.pixelColor(1, 1), QColor(80, 80, 80, 255));
}

// The box unwrap hands its model to the viewport in memory: with either path and
// any group selection, it equals reading the written file back.
TEST(ViewportModel, UnwrapHandedOverEqualsItsWrittenFile)
{
    // Coordinates with more digits than the file keeps, normals, smoothing lines,
    // a/ tokens and two groups.
    const QString in = obj_file("unwrap_in.obj",
                                "# box\nv 0 0 0\nv 2.1234567 0 0\nv 2.1234567 1.0000004 0\nv 0 1.0000004 0\n"
                                "v 0 0 0.7654321\nv 2.1234567 0 0.7654321\nv 2.1234567 1.0000004 0.7654321\n"
                                "v 0 1.0000004 0.7654321\nvn 0 0 1\nvt 0 0\ns 1\ng Body\n"
                                "f 5//1 6//1 7//1 8//1\nf 1/ 4/ 3/ 2/\nf 2 3 7 6\nf 1 5 8 4\n"
                                "g Cap\nusemtl lid\nf 4 8 7 3\nf 1 2 6 5\n");
    const std::vector<engine::RoiRow> rows = {{0.0, 0.4, 0.3, 0.15},
                                              {0.3, 0.4, 0.2, 0.15},
                                              {0.5, 0.4, 0.3, 0.15},
                                              {0.8, 0.4, 0.2, 0.15}};
    std::vector<RoiItem> rois;
    for (const auto &r : rows)
        rois.emplace_back(NormRect{r[0], r[1], r[2], r[3]});
    const QString out = QFileInfo(in).absolutePath() + QStringLiteral("/unwrap_out.obj");
    LogCapture log;
    for (const bool engine_path : {false, true}) {
        if (engine_path && !engine_available()) {
            std::fprintf(stderr, "engine not loadable: its hand-off is not checked\n");
            continue;
        }
        for (const std::vector<std::string> &selection :
             {std::vector<std::string>{}, std::vector<std::string>{"cap"}}) {
            SCOPED_TRACE(std::string(engine_path ? "engine" : "application") + ", " +
                         (selection.empty() ? "all groups" : "cap"));
            UnwrapMesh mesh;
            const QString written = engine_path
                                        ? qs(engine::apply_smart_uv_remapping(u8(in), u8(out), rows, 1, mesh))
                                        : remap_box_uvs_in_application(in, out, rois, 1, UnwrapChunking{},
                                                                       &mesh);
            ASSERT_EQ(written, out);
            ViewportModel handed, reread;
            handed.usd_stage = unwrap_mesh_as_stage(std::move(mesh), in, selection);
            reread.usd_stage = read_obj_as_stage(out, selection);
            handed.extract_mesh_data();
            reread.extract_mesh_data();
            ASSERT_FALSE(reread.mesh.uvs.empty());
            EXPECT_EQ(handed.mesh.face_vertex_counts.size(), selection.empty() ? 6u : 2u);
            EXPECT_EQ(handed.mesh.points, reread.mesh.points);
            EXPECT_EQ(handed.mesh.face_vertex_counts, reread.mesh.face_vertex_counts);
            EXPECT_EQ(handed.mesh.face_vertex_indices, reread.mesh.face_vertex_indices);
            EXPECT_EQ(handed.mesh.uvs, reread.mesh.uvs);
            EXPECT_EQ(handed.mesh.uv_indices, reread.mesh.uv_indices);
            EXPECT_EQ(handed.mesh_bounds->max, reread.mesh_bounds->max);
        }
    }
}

} // namespace
} // namespace zentile
