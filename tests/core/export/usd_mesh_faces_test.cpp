// Models as OBJ exporters write them (two-corner "faces" for loose edges, corners
// without a texture number, empty face lines) become USD meshes that readers take.

#include "core/export/geometry_writers.h"
#include "core/export/scene_writer.h"
#include "core/geometry/obj_reader.h"
#include "core/util/log.h"

#include "../../support/test_support.h"
#include "../../support/validators.h"

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

struct Case
{
    const char *name;
    const char *obj;
    int faces;             // faces of three or more corners
    int corners;           // their corners
    const char *st;        // expected interpolation, "" when the coordinates are left out
    int st_values;         // coordinates written
    int st_indices;        // index entries written
    const char *log_start; // a console line starting so, "" for none
};

const char *const points5 = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n";

const Case cases[] = {
    {"loose edge, corners without texture numbers",
     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nvt 0.2 0.2\n"
     "f 1/1 2/2 3/3 4/4\nf 2 5\nf 2/2 5/5 3/3\nf\n",
     2, 7, "", 0, 0, "[PBR_v2] Texture coordinates left out of the USD mesh: 6 values"},
    {"loose edge, indexed coordinates",
     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
     "f 1/1 2/2 3/3 4/4\nf 2/2 5/5\nf 2/2 5/5 3/3\n",
     2, 7, "faceVarying", 5, 7, ""},
    {"loose edge, one coordinate per corner", "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\nf 1 2 3\nf 1 4\n", 1,
     3, "faceVarying", 3, 0, ""},
};

int count_of(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The list after "<name> = [" (any spaces around "="), as its items.
std::vector<std::string> usda_list(const std::string &text, const std::string &name)
{
    size_t at = text.find(name + " ");
    if (at == std::string::npos)
        return {};
    at = text.find_first_not_of(' ', at + name.size());
    if (at == std::string::npos || text.compare(at, 1, "=") != 0)
        return {};
    at = text.find_first_not_of(' ', at + 1);
    if (at == std::string::npos || text[at] != '[')
        return {};
    const size_t open = at + 1;
    const size_t close = text.find(']', open);
    std::vector<std::string> items;
    std::string item;
    int depth = 0;
    for (size_t i = open; i < close; ++i) {
        const char ch = text[i];
        depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
        if (ch == ',' && depth == 0) {
            items.push_back(item);
            item.clear();
        } else if (ch != ' ') {
            item += ch;
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

TEST(UsdMeshFaces, ShortFacesAndUnfitCoordinatesAreLeftOut)
{
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString obj = test::write_file(dir + QStringLiteral("/loose.obj"), QByteArray(points5) + c.obj);
        std::vector<std::string> log;
        set_log_sink([&log](const std::string &l) { log.push_back(l); });
        const QString geo = dir + QStringLiteral("/loose_geo.usda");
        const bool written = _write_geo_usda(obj, geo);
        const auto mesh = _parse_full_obj_for_usd(obj);
        const QString scene = dir + QStringLiteral("/loose_scene.usda");
        if (mesh)
            (void)build_usd_scene_layered(scene, *mesh, Json::object(), QStringLiteral("textures"));
        set_log_sink({});
        ASSERT_TRUE(written);
        ASSERT_TRUE(mesh);

        bool logged_faces = false, logged_st = false;
        for (const std::string &l : log) {
            logged_faces |= l.rfind("[PBR_v2] Left out ", 0) == 0 &&
                            l.find(" faces with fewer than three corners") != std::string::npos;
            logged_st |= *c.log_start && l.rfind(c.log_start, 0) == 0;
        }
        EXPECT_TRUE(logged_faces);
        EXPECT_EQ(logged_st, *c.log_start != 0);

        for (const QString &file : {geo, scene}) {
            SCOPED_TRACE(file.toStdString());
            const std::string text = test::read_text(file);
            const std::vector<std::string> counts = usda_list(text, "faceVertexCounts");
            EXPECT_EQ(static_cast<int>(counts.size()), c.faces);
            for (const std::string &n : counts)
                EXPECT_GE(std::stoi(n), 3);
            EXPECT_EQ(static_cast<int>(usda_list(text, "faceVertexIndices").size()), c.corners);
            EXPECT_EQ(static_cast<int>(usda_list(text, "texCoord2f[] primvars:st").size()), c.st_values);
            EXPECT_EQ(static_cast<int>(usda_list(text, "int[] primvars:st:indices").size()), c.st_indices);
            EXPECT_EQ(count_of(text, "interpolation = \"faceVarying\""), *c.st ? 2 : 0);
            EXPECT_EQ(count_of(text, "interpolation = \"vertex\""), 0);
        }
    }
}

TEST(UsdMeshFaces, ConvertedByTinyusdz)
{
    ZT_REQUIRE_READER(test::node_validators_missing());
    const QString dir = test::test_output_dir();
    QStringList files;
    int i = 0;
    for (const Case &c : cases) {
        const QString base = dir + QStringLiteral("/loose_%1").arg(i++);
        const QString obj = test::write_file(base + QStringLiteral(".obj"), QByteArray(points5) + c.obj);
        files << base + QStringLiteral("_geo.usda") << base + QStringLiteral("_scene.usda");
        ASSERT_TRUE(_write_geo_usda(obj, files[files.size() - 2]));
        const auto mesh = _parse_full_obj_for_usd(obj);
        ASSERT_TRUE(mesh);
        (void)build_usd_scene_layered(files.back(), *mesh, Json::object(), QStringLiteral("textures"));
    }
    const auto checks = test::run_usdcheck(files);
    ASSERT_EQ(checks.size(), static_cast<size_t>(files.size()));
    for (size_t k = 0; k < checks.size(); ++k) {
        const Case &c = cases[k / 2];
        SCOPED_TRACE(std::string(c.name) + " " + files[static_cast<qsizetype>(k)].toStdString());
        EXPECT_TRUE(checks[k].layer_ok) << checks[k].error.toStdString();
        EXPECT_TRUE(checks[k].render_ok) << checks[k].render_error.toStdString();
        EXPECT_EQ(checks[k].render_meshes, 1);
        ASSERT_EQ(checks[k].meshes.size(), 1u);
        EXPECT_EQ(checks[k].meshes[0].faces, c.faces);
        EXPECT_EQ(checks[k].meshes[0].st, c.st_values);
    }
}

} // namespace
} // namespace zentile
