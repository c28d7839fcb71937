// The limits every OBJ reader applies, through each reader's own entry point: long
// lines, coordinates that are not finite as floats, large index numbers and the
// thumbnail's counts. A refused file gives the reader's failure and changes nothing.

#include "core/geometry/box_unwrap_remapper.h"
#include "core/geometry/obj_reader.h"
#include "core/geometry/thumbnail_frame.h"
#include "core/geometry/uv_bake.h"
#include "core/geometry/viewport_model.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include "../../support/test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentile {
namespace {

const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

const QString &dir()
{
    return test::current_test_dir();
}

QString obj_file(const std::string &text, const QString &name = QStringLiteral("limits.obj"))
{
    return test::write_file(dir() + QLatin1Char('/') + name, QByteArray(text.data(), qsizetype(text.size())));
}

// One face line of at least `bytes` bytes over the three points.
std::string long_face(std::size_t bytes)
{
    std::string s = tri + "f";
    s.reserve(bytes + 64);
    while (s.size() < bytes)
        s += " 1 2 3";
    return s + "\n";
}

bool same_bounds(const std::optional<MeshBounds> &a, const std::optional<MeshBounds> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->min == b->min && a->max == b->max));
}

// A viewport that shows a model, to see that a refused file leaves what must stay.
struct ShownModel
{
    ViewportModel m;
    std::optional<MeshBounds> bounds;
    std::vector<Uv2f> original_uvs;

    ShownModel()
    {
        m.load_usd(obj_file(tri + "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", QStringLiteral("shown.obj")));
        bounds = m.mesh_bounds;
        original_uvs = m.original_uvs;
    }
};

TEST(ObjLimits, LongLinesReadWholeUpToTheCapAndFailPastIt)
{
    // A 3 MB line spans many reads of the line reader: every corner arrives.
    {
        const std::string text = long_face(std::size_t(3) << 20);
        const auto mesh = _parse_full_obj_for_usd(obj_file(text));
        ASSERT_TRUE(mesh);
        ASSERT_EQ(mesh->face_vertex_counts.size(), 1u);
        EXPECT_EQ(std::size_t(mesh->face_vertex_counts[0]), (text.size() - tri.size() - 2) / 2);
        EXPECT_EQ(mesh->face_vertex_indices.back(), 2);
    }
    const QString path = obj_file(long_face(max_obj_line_bytes + 64));
    const std::string reason = "line 4 is longer than 64 MB";
    {
        test::LogLines log;
        EXPECT_FALSE(_parse_full_obj_for_usd(path));
        EXPECT_TRUE(log.has("[PBR_v2] _parse_full_obj_for_usd error: " + reason));
    }
    {
        ShownModel shown;
        test::LogLines log;
        shown.m.load_usd(path);
        EXPECT_TRUE(log.has("Error parsing OBJ: " + reason));
        EXPECT_FALSE(shown.m.usd_stage);
        EXPECT_TRUE(shown.m.mesh.points.empty());
        EXPECT_TRUE(same_bounds(shown.m.mesh_bounds, shown.bounds));
        EXPECT_EQ(shown.m.original_uvs, shown.original_uvs);
    }
    {
        test::LogLines log;
        const MeshData t = read_thumbnail_obj(path, std::nullopt);
        EXPECT_TRUE(log.has("[ProductThumbnail] load_obj error: " + reason));
        EXPECT_EQ(t.points.size(), 3u); // what was read before the line stays
        EXPECT_TRUE(t.face_vertex_indices.empty());
    }
    {
        const QString out = dir() + QStringLiteral("/limits_out.obj");
        try {
            (void)_patch_obj_uvs(path, out, Json::object());
            ADD_FAILURE() << "the bake read the line";
        } catch (const Error &e) {
            EXPECT_EQ(std::string(e.what()), reason);
        }
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(ObjLimits, CoordinatesNotFiniteAsFloatsFailEveryReader)
{
    struct Case
    {
        const char *word;
        bool refused;
        const char *reason = "not a finite number as a float: '";
    };
    const Case cases[] = {
        {"1e39", true},    {"-1e39", true},
        {"3.5e38", true},  {"1e400", true, "could not convert string to float: '"},
        {"nan", true},     {"-inf", true},
        {"3.4e38", false}, {"-3.4e38", false},
        {"1e-50", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const std::string w = c.word;
        const QString path = obj_file(tri + "v 0 " + w + " 0\nvt 0 0\nf 1/1 2/1 4/1\n");
        {
            test::LogLines log;
            const auto mesh = _parse_full_obj_for_usd(path);
            EXPECT_EQ(!mesh, c.refused);
            if (c.refused) {
                EXPECT_TRUE(
                    log.has("[PBR_v2] _parse_full_obj_for_usd error: " + std::string(c.reason) + w + "'"));
            }
        }
        {
            ShownModel shown;
            test::LogLines log;
            shown.m.load_usd(path);
            EXPECT_EQ(!shown.m.usd_stage, c.refused);
            if (c.refused) {
                EXPECT_TRUE(log.has("Error parsing OBJ: " + std::string(c.reason) + w + "'"));
                EXPECT_TRUE(shown.m.mesh.points.empty()); // never drawn
                EXPECT_TRUE(same_bounds(shown.m.mesh_bounds, shown.bounds));
                EXPECT_FALSE(log.has("Max Dim: inf"));
            }
        }
        {
            test::LogLines log;
            const MeshData t = read_thumbnail_obj(path, std::nullopt);
            const auto t_bbox = thumbnail_bounds(t);
            EXPECT_EQ(t.points.size(), c.refused ? 3u : 4u);
            EXPECT_EQ(log.has("[ProductThumbnail] load_obj error: " + std::string(c.reason) + w + "'"),
                      c.refused);
            ASSERT_TRUE(t_bbox);
            for (const double b : *t_bbox)
                EXPECT_TRUE(std::isfinite(b));
        }
        {
            const QString out = dir() + QStringLiteral("/limits_out.obj");
            QFile::remove(out);
            if (c.refused) {
                EXPECT_THROW((void)_patch_obj_uvs(path, out, Json::object()), Error);
                EXPECT_FALSE(QFileInfo::exists(out));
            } else {
                EXPECT_TRUE(_patch_obj_uvs(path, out, Json::object()));
            }
        }
    }
}

TEST(ObjLimits, LargeIndexNumbersAreNamedExactly)
{
    test::LogLines log;
    EXPECT_FALSE(_parse_full_obj_for_usd(obj_file(tri + "f 1 2 2147483648\n")));
    EXPECT_TRUE(log.has("_parse_full_obj_for_usd error: vertex number 2147483648 lies past the last of 3"));
    EXPECT_FALSE(_parse_full_obj_for_usd(obj_file(tri + "vt 0 0\nf 1/1 2/1 3/2147483648\n")));
    EXPECT_TRUE(log.has("_parse_full_obj_for_usd error: texture number 2147483648 lies past the last of 1"));
    EXPECT_FALSE(_parse_full_obj_for_usd(obj_file(tri + "f 1 2 2147483649\n")));
    EXPECT_TRUE(log.has("_parse_full_obj_for_usd error: index 2147483649 is too large"));
}

TEST(ObjLimits, TheThumbnailKeepsAtMostItsTriangleCap)
{
    // One face of 4.2 million corners fans into more triangles than the thumbnail keeps.
    std::string text = tri + "f";
    for (int i = 0; i < (1 << 22) + 8; ++i)
        text += " 1";
    text += "\n";
    const QString path = obj_file(tri + "f 1 2 3\n" + text.substr(tri.size()));
    test::LogLines log;
    const MeshData t = read_thumbnail_obj(path, std::nullopt);
    const auto t_bbox = thumbnail_bounds(t);
    EXPECT_TRUE(log.has("[ProductThumbnail] load_obj error: more than 4194304 triangles"));
    EXPECT_EQ(t.face_vertex_indices, (std::vector<std::int32_t>{0, 1, 2})); // the faces before it
    ASSERT_TRUE(t_bbox);
    EXPECT_EQ(*t_bbox, (std::array<double, 4>{0, 0, 1, 1}));
}

TEST(ObjLimits, ASparseFileWithoutLineEndsStopsTheThumbnailAtTheLineCap)
{
    const QString path = dir() + QStringLiteral("/sparse.obj");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        ASSERT_TRUE(f.resize(qint64(2) << 30)); // 2 GB of zero bytes, never written
    }
    test::LogLines log;
    const MeshData t = read_thumbnail_obj(path, std::nullopt);
    EXPECT_TRUE(log.has("[ProductThumbnail] load_obj error: line 5 is longer than 64 MB"));
    EXPECT_EQ(t.face_vertex_indices, (std::vector<std::int32_t>{0, 1, 2}));
    QFile::remove(path);
}

TEST(ObjLimits, UsdPointsNotFiniteFailTheViewportLoad)
{
    for (const char *point : {"(1e39, 0, 0)", "(0, nan, 0)", "(0, 0, -inf)"}) {
        SCOPED_TRACE(point);
        const QString path = test::write_file(dir() + QStringLiteral("/points.usda"),
                                              QByteArray("#usda 1.0\ndef Mesh \"M\" {\n"
                                                         "    point3f[] points = [(0, 0, 0), ") +
                                                  point +
                                                  ", (0, 1, 0)]\n    int[] faceVertexCounts = [3]\n"
                                                  "    int[] faceVertexIndices = [0, 1, 2]\n}\n");
        ViewportModel m;
        test::LogLines log;
        m.load_usd(path);
        EXPECT_TRUE(log.has("Error loading Model: point 1 has a coordinate that is not a finite number"))
            << (log.lines.empty() ? "" : log.lines.back());
        EXPECT_FALSE(m.usd_stage);
        EXPECT_TRUE(m.mesh.points.empty()); // never drawn
        EXPECT_FALSE(m.mesh_bounds);
    }
}

} // namespace
} // namespace zentile
