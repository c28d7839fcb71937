#include "core/geometry/uv_bake.h"

#include "core/export/geometry_writers.h"

#include "../../support/sample_meshes.h"
#include "../../support/test_support.h"
#include "../../support/validators.h"
#include "core/util/error.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zentile {
namespace {

struct Baked
{
    bool ok = false;
    std::string text;
};

Baked bake(const QByteArray &obj, const Json &params, const std::optional<QStringList> &groups)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/model.obj"), obj);
    const QString out = dir + QStringLiteral("/source.obj");
    Baked b;
    b.ok = _patch_obj_uvs(in, out, params, groups);
    b.text = test::read_text(out);
    return b;
}

TEST(UvBake, SelectedGroupGolden)
{
    const Baked b = bake(test::two_group_obj(), Json::object({{"type", "Planar"}}),
                         QStringList{QStringLiteral("Label")});
    ASSERT_TRUE(b.ok);
    // The label quad is flat on z: x and y span 0..2 and 0..1; the cap is dropped.
    EXPECT_EQ(b.text, test::platform_text("# two groups\n"
                                          "mtllib m.mtl\n"
                                          "v 0 0 0\n"
                                          "v 2 0 0\n"
                                          "v 2 1 0\n"
                                          "v 0 1 0\n"
                                          "v 1 0.5 3\n"
                                          "vt 0 0\n"
                                          "vt 1 0\n"
                                          "vt 1 1\n"
                                          "vt 0 1\n"
                                          "vn 0 0 1\n"
                                          "g Label\n"
                                          "usemtl paper\n"
                                          "vt 0.000000 0.000000\n"
                                          "vt 1.000000 0.000000\n"
                                          "vt 1.000000 1.000000\n"
                                          "vt 0.000000 1.000000\n"
                                          "f 1/5/1 2/6/1 3/7/1 4/8/1\n"
                                          "g Cap\n"));
}

TEST(UvBake, EmptySelectionRewritesEveryFace)
{
    for (const auto &groups : {std::optional<QStringList>(), std::optional<QStringList>(QStringList())}) {
        const Baked b = bake(test::two_group_obj(), Json::object({{"axis", "+X"}}), groups);
        ASSERT_TRUE(b.ok);
        // Planar on X: u from z (0..3), v from y (0..1), over every label point.
        EXPECT_NE(b.text.find(test::platform_text("g Cap\n"
                                                  "vt 0.000000 0.000000\n"
                                                  "vt 0.000000 0.000000\n"
                                                  "vt 1.000000 0.500000\n"
                                                  "f 1/9 2/10 5/11\n")),
                  std::string::npos)
            << b.text;
        EXPECT_NE(b.text.find("f 1/5/1 2/6/1 3/7/1 4/8/1"), std::string::npos);
    }
}

TEST(UvBake, UnmatchedSelectionDropsEveryFace)
{
    // "label" differs in case from "Label": bounds come from all points.
    const Baked b = bake(test::two_group_obj(), Json::object(), QStringList{QStringLiteral("label")});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.text.find("f "), std::string::npos);
    EXPECT_EQ(b.text.find("vt 0.000000"), std::string::npos);
}

TEST(UvBake, CornerFormsAndDefaultGroup)
{
    const Baked b = bake("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.3 0.3\nvn 0 0 1\n"
                         "f 1//1 2/1/1 -1\n"
                         "g Other\n"
                         "f 1 2 3\n"
                         "g \n"
                         "f 1 2 3\n",
                         Json::object(), QStringList{QStringLiteral("Default")});
    ASSERT_TRUE(b.ok);
    EXPECT_NE(b.text.find(test::platform_text("vt 0.000000 0.000000\n"
                                              "vt 1.000000 0.000000\n"
                                              "vt 1.000000 1.000000\n"
                                              "f 1/2/1 2/3/1 -1/4\n"
                                              "g Other\n"
                                              "g \n"
                                              "vt 0.000000 0.000000\n"
                                              "vt 1.000000 0.000000\n"
                                              "vt 1.000000 1.000000\n"
                                              "f 1/5 2/6 3/7\n")),
              std::string::npos)
        << b.text;
}

TEST(UvBake, FaceBeforeItsPoints)
{
    const Baked b = bake("f 1 2 3\nv 0 0 0\nv 4 0 0\nv 4 2 0\n", Json::object(), std::nullopt);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.text, test::platform_text("vt 0.000000 0.000000\n"
                                          "vt 1.000000 0.000000\n"
                                          "vt 1.000000 1.000000\n"
                                          "f 1/1 2/2 3/3\n"
                                          "v 0 0 0\nv 4 0 0\nv 4 2 0\n"));
}

TEST(UvBake, CrOnlyInput)
{
    const Baked b = bake(QByteArray(test::two_group_obj()).replace('\n', '\r'), Json::object(),
                         QStringList{QStringLiteral("Label")});
    ASSERT_TRUE(b.ok);
    EXPECT_NE(b.text.find(test::platform_text("usemtl paper\nvt 0.000000 0.000000\n")), std::string::npos);
    EXPECT_NE(b.text.find("f 1/5/1 2/6/1 3/7/1 4/8/1"), std::string::npos);
}

TEST(UvBake, ProjectionTable)
{
    const double pi = std::numbers::pi;
    struct Case
    {
        const char *name;
        Json params;
        std::array<double, 3> p;
        std::array<double, 2> uv;
    };
    const std::array<double, 3> lo{-1, 0, -1}, hi{1, 2, 1};
    const Case cases[] = {
        {"planar z", Json::object(), {0, 1, 0}, {0.5, 0.5}},
        {"planar -z ignores the sign", Json::object({{"axis", "-Z"}}), {1, 2, 0}, {1, 1}},
        {"planar y uses x and z", Json::object({{"axis", "+Y"}}), {1, 0, -1}, {1, 0}},
        {"planar x uses z and y", Json::object({{"axis", "-X"}}), {0, 0.5, 1}, {1, 0.25}},
        {"scale and offset", Json::object({{"scale_u", 2}, {"offset_x", 0.1}}), {-1, 0, 0}, {-0.6, 0}},
        {"scale v and offset y", Json::object({{"scale_v", 0.5}, {"offset_y", -0.25}}), {0, 2, 0}, {0.5, 1}},
        {"planar rotation 90", Json::object({{"rotation", 90}}), {1, 0, 0}, {1, 1}},
        {"cylindrical y", Json::object({{"type", "Cylindrical"}, {"axis", "+Y"}}), {1, 1, 0}, {0.75, 0.5}},
        {"cylindrical x",
         Json::object({{"type", "Cylindrical"}, {"axis", "X"}}),
         {2, 1, 0},
         {(std::atan2(1.0, 0.0) + pi) / (2 * pi), 1.5}},
        {"cylindrical z",
         Json::object({{"type", "Cylindrical"}, {"axis", "+Z"}}),
         {0, -1, 1},
         {(std::atan2(0.0, -1.0) + pi) / (2 * pi), 1}},
        {"spherical pole", Json::object({{"type", "Spherical"}, {"axis", "+Y"}}), {0, 3, 0}, {0.5, 1}},
        {"spherical origin", Json::object({{"type", "Spherical"}, {"axis", "+Y"}}), {0, 0, 0}, {0.5, 1}},
        {"spherical equator", Json::object({{"type", "Spherical"}, {"axis", "+Y"}}), {0, 0, 1}, {0.5, 0.5}},
        {"rotation ignored off planar",
         Json::object({{"type", "Cylindrical"}, {"axis", "Y"}, {"rotation", 45}}),
         {1, 1, 0},
         {0.75, 0.5}},
        {"cylindrical defaults to z",
         Json::object({{"type", "Cylindrical"}}),
         {1, 1, 0},
         {(std::atan2(1.0, 1.0) + pi) / (2 * pi), 0.5}},
        {"unknown type", Json::object({{"type", "Box"}}), {1, 1, 1}, {0, 0}},
        {"lower case is unknown", Json::object({{"type", "cylindrical"}}), {1, 1, 1}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto uv = project_point(c.p, ProjectionSettings::from_record(c.params), lo, hi);
        EXPECT_NEAR(uv[0], c.uv[0], 1e-12);
        EXPECT_NEAR(uv[1], c.uv[1], 1e-12);
    }
    EXPECT_THROW((void)ProjectionSettings::from_record(Json::object({{"scale_u", "2"}})), Error);
}

TEST(UvBake, BadCornersThrowAndLeaveNoFile)
{
    struct Case
    {
        const char *name;
        QByteArray obj;
    };
    const Case cases[] = {
        {"corner not an integer", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 a 3\n"},
        {"index past the last point", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 4\n"},
        {"negative index beyond the start", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 1 2\n"},
        {"bad number in a point", "v 0 0 0\nv 1 x 0\nv 1 1 0\nf 1 2 3\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test::test_output_dir();
        const QString in = test::write_file(dir + QStringLiteral("/model.obj"), c.obj);
        const QString out = dir + QStringLiteral("/source.obj");
        EXPECT_THROW(_patch_obj_uvs(in, out, Json::object()), Error);
        EXPECT_FALSE(QFileInfo::exists(out));
        test::write_file(out, "old");
        EXPECT_THROW(_patch_obj_uvs(in, out, Json::object()), Error);
        EXPECT_EQ(test::read_file(out), QByteArray("old"));
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST(UvBake, NothingToBakeGivesFalse)
{
    const QString dir = test::test_output_dir();
    const QString out = dir + QStringLiteral("/source.obj");
    EXPECT_FALSE(_patch_obj_uvs(dir + QStringLiteral("/none.obj"), out, Json::object()));
    // "v 1 2" is not a point here: the bake sees none.
    for (const QByteArray &obj :
         {QByteArray(), QByteArray("v 1 2\nvt 0 0\n# nothing\n"), QByteArray("f 1 2 3\nf -1 -2 -3\n")}) {
        const QString in = test::write_file(dir + QStringLiteral("/model.obj"), obj);
        EXPECT_FALSE(_patch_obj_uvs(in, out, Json::object()));
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(UvBake, RefusesToWriteOverItsInput)
{
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    EXPECT_THROW(_patch_obj_uvs(in, in, Json::object()), Error);
    EXPECT_THROW(_patch_obj_uvs(in,
                                dir + QStringLiteral("/../") + QFileInfo(dir).fileName() +
                                    QStringLiteral("/model.obj"),
                                Json::object()),
                 Error);
    EXPECT_EQ(test::read_file(in), test::two_group_obj());
}

TEST(UvBake, ImportedByBlender)
{
    ZT_REQUIRE_READER(test::blender_missing());
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    struct Case
    {
        const char *name;
        std::optional<QStringList> groups;
        Json params;
        int vertices; // the points the kept faces use
        int faces;
        int loops;
        int uv_unique;
    };
    const Case cases[] = {
        {"label only", QStringList{QStringLiteral("Label")}, Json::object(), 4, 1, 4, 4},
        {"every group", std::nullopt, Json::object({{"type", "Cylindrical"}}), 5, 2, 7, 0},
    };
    QStringList files;
    for (const Case &c : cases) {
        files << dir + QStringLiteral("/%1.obj").arg(
                           QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        ASSERT_TRUE(_patch_obj_uvs(in, files.back(), c.params, c.groups));
    }
    const auto counts = test::run_blender_obj_import(files);
    ASSERT_EQ(counts.size(), std::size(cases));
    for (size_t i = 0; i < counts.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(counts[i].imported);
        EXPECT_EQ(counts[i].faces, cases[i].faces);
        EXPECT_EQ(counts[i].uv_loops, cases[i].loops);
        if (cases[i].uv_unique) {
            EXPECT_EQ(counts[i].uv_unique, cases[i].uv_unique);
        }
        EXPECT_EQ(counts[i].vertices, cases[i].vertices);
    }
}

TEST(UvBake, BakedModelThroughGeometryUsdaParsedByTinyusdz)
{
    ZT_REQUIRE_READER(test::node_validators_missing());
    const QString dir = test::test_output_dir();
    const QString in = test::write_file(dir + QStringLiteral("/model.obj"), test::two_group_obj());
    const QString obj = dir + QStringLiteral("/source.obj");
    ASSERT_TRUE(_patch_obj_uvs(in, obj, Json::object(), QStringList{QStringLiteral("Label")}));
    const QString usda = dir + QStringLiteral("/source_geo.usda");
    ASSERT_TRUE(_write_geo_usda(obj, usda));
    const auto checks = test::run_usdcheck({usda});
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_TRUE(checks[0].layer_ok) << checks[0].error.toStdString();
    EXPECT_TRUE(checks[0].render_ok) << checks[0].render_error.toStdString();
    ASSERT_EQ(checks[0].meshes.size(), 1u);
    const auto &m = checks[0].meshes[0];
    // Every point stays, only the label face does; its corners take the new coordinates.
    EXPECT_EQ(m.points, 5);
    EXPECT_EQ(m.faces, 1);
    EXPECT_EQ(m.st, 8);
    EXPECT_EQ(m.st_indices, 4);
    EXPECT_EQ(m.st_interpolation, QStringLiteral("faceVarying"));
}

} // namespace
} // namespace zentile
