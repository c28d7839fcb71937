#include "core/geometry/obj_reader.h"

#include "../../support/sample_meshes.h"
#include "../../support/test_support.h"
#include "core/util/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentile {
namespace {

// Runs the reader on bytes, capturing its console lines.
std::optional<MeshData> parse_bytes(const QByteArray &bytes, std::vector<std::string> *log = nullptr)
{
    const QString path = test::write_file(test::test_output_dir() + QStringLiteral("/m.obj"), bytes);
    std::vector<std::string> lines;
    set_log_sink([&lines](const std::string &l) { lines.push_back(l); });
    auto mesh = _parse_full_obj_for_usd(path);
    set_log_sink({});
    if (log)
        *log = lines;
    return mesh;
}

TEST(ObjReader, ReadsEveryGroup)
{
    const auto mesh = parse_bytes(test::two_group_obj());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->points.size(), 5u);
    EXPECT_EQ(mesh->points[4], (std::array<double, 3>{1, 0.5, 3}));
    EXPECT_EQ(mesh->face_vertex_counts, (std::vector<int>{4, 3}));
    EXPECT_EQ(mesh->face_vertex_indices, (std::vector<int>{0, 1, 2, 3, 0, 1, 4}));
    EXPECT_EQ(mesh->uvs.size(), 4u);
    // Only the first face has texture numbers: 4 of 7 corners, so no index list.
    EXPECT_TRUE(mesh->uv_indices.empty());
}

TEST(ObjReader, CornerFormsAndNegativeNumbers)
{
    const auto mesh = parse_bytes("# comment\n"
                                  "   \n"
                                  "v 0 0 0 1.0\n"
                                  "v 1 0 0\n"
                                  "vt 0.5 0.5 0\n"
                                  "v 1 1 0\n"
                                  "vt 1 1\n"
                                  "  f -1/-1 -2/-2/7 1/2\n"
                                  "v +2 1e1 -3.5\n"
                                  "vt 0 1\n"
                                  "f 4/3 1/1//ignored 3/-1\n"
                                  "s off\nusemtl x\nvn 0 0 1\n");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->points.size(), 4u);
    EXPECT_EQ(mesh->points[3], (std::array<double, 3>{2, 10, -3.5}));
    EXPECT_EQ(mesh->face_vertex_indices, (std::vector<int>{2, 1, 0, 3, 0, 2}));
    EXPECT_EQ(mesh->uv_indices, (std::vector<int>{1, 0, 1, 2, 0, 2}));
}

TEST(ObjReader, LineEndsAndBadBytes)
{
    const QByteArray lf =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\ng caf\xC3\xA9\xFF\nf 1/1 2/2 3/3\n";
    const auto want = parse_bytes(lf);
    ASSERT_TRUE(want);
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"CR only", QByteArray(lf).replace('\n', '\r')},
        {"CRLF", QByteArray(lf).replace("\n", "\r\n")},
        {"no final break", lf.chopped(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_bytes(c.bytes);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->points, want->points);
        EXPECT_EQ(got->face_vertex_indices, want->face_vertex_indices);
        EXPECT_EQ(got->uv_indices, want->uv_indices);
    }
}

TEST(ObjReader, LongFileAcrossReadChunks)
{
    QByteArray obj;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        obj += "v " + QByteArray::number(i) + " 0.5 -1\r\n";
    for (int i = 1; i + 2 <= n; i += 3)
        obj += "f " + QByteArray::number(i) + " " + QByteArray::number(i + 1) + " " +
               QByteArray::number(i + 2) + "\r\n";
    const auto mesh = parse_bytes(obj);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->points.size(), static_cast<size_t>(n));
    EXPECT_EQ(mesh->points[n - 1][0], n - 1);
    EXPECT_EQ(mesh->face_vertex_counts.size(), static_cast<size_t>(n / 3));
}

TEST(ObjReader, BadInputGivesNoValueWithMessage)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"index past the end", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n"},
        {"negative index beyond the start", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n"},
        {"index zero", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n"},
        {"texture index past the end", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/2 3/1\n"},
        {"negative texture index beyond the start", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/-2 2 3\n"},
        {"point with two numbers", "v 1 2\nv 0 0 0\nv 1 1 1\nf 1 2 3\n"},
        {"texture with one number", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 1\nf 1 2 3\n"},
        {"word for a number", "v 0 zero 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"},
        {"not a finite number", "v 0 nan 0\nv 1 inf 0\nv 1 1 0\nf 1 2 3\n"},
        {"real as an index", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1.5 2 3\n"},
        {"empty vertex number", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf /1 2 3\n"},
        {"huge index", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 99999999999999999999 2 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        EXPECT_FALSE(parse_bytes(c.bytes, &log));
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("[PBR_v2] _parse_full_obj_for_usd error: ", 0), 0u) << log[0];
    }
}

TEST(ObjReader, AFaceWithoutCornersKeepsTheModel)
{
    std::vector<std::string> log;
    const auto mesh = parse_bytes("v 0 0 0\nv 1 0 0\nv 1 1 0\nf\nf 1 2 3\nf \t \n", &log);
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(mesh->points.size(), 3u);
    EXPECT_EQ(mesh->face_vertex_counts, (std::vector<int>{0, 3, 0}));
    EXPECT_EQ(mesh->face_vertex_indices, (std::vector<int>{0, 1, 2}));
}

TEST(ObjReader, NothingToReadGivesNoValue)
{
    std::vector<std::string> log;
    EXPECT_FALSE(parse_bytes("", &log));
    EXPECT_FALSE(parse_bytes("v 0 0 0\nv 1 0 0\nvt 0 0\n# no faces\n", &log));
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(_parse_full_obj_for_usd(QString()));
    EXPECT_FALSE(_parse_full_obj_for_usd(test::test_output_dir() + QStringLiteral("/none.obj")));
    EXPECT_FALSE(_parse_full_obj_for_usd(test::test_output_dir()));
}

} // namespace
} // namespace zentile
