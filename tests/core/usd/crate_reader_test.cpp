// The crate reader on the real Blender cube, compared with its text twin; and on a
// generated mesh of arrays of many megabytes, in memory and from a file, crate and text.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "stage_compare.h"
#include "support/crate_writer.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>
#include <vector>

namespace zentile {
namespace {

TEST(CrateReader, BlenderCubeReadsAsItsTextTwin)
{
    ZT_SHARED_FIXTURE(crate_path, "usd/blender5_cube.usdc");
    ZT_SHARED_FIXTURE(text_path, "usd/blender5_cube.usda");
    const UsdStagePtr crate = UsdStage::open(crate_path);
    const UsdStagePtr text = UsdStage::open(text_path);
    EXPECT_EQ(crate->root_layer_path(), crate_path);
    // The text file spells one attribute "subdivisonScheme"; the binary one does not.
    test::expect_same_stage(*crate, *text, {{"subdivisonScheme", "subdivisionScheme"}});
    // and the comparison does see that difference when not told about it
    EXPECT_NONFATAL_FAILURE(test::expect_same_stage(*crate, *text), "attribute names");

    const UsdPrim *mesh_prim = crate->get_prim_at_path("/root/Cube/Cube_001");
    ASSERT_NE(mesh_prim, nullptr);
    UsdGeomMesh mesh(const_cast<UsdPrim &>(*mesh_prim));
    const std::vector<float> points{-1, -1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1,
                                    1,  -1, -1, 1,  -1, 1, 1,  1, -1, 1,  1, 1};
    EXPECT_EQ(mesh.get_points(), points);
    EXPECT_EQ(mesh.get_face_vertex_counts(), (std::vector<int>(6, 4)));
    EXPECT_EQ(mesh.get_face_vertex_indices(),
              (std::vector<int>{0, 1, 3, 2, 2, 3, 7, 6, 6, 7, 5, 4, 4, 5, 1, 0, 2, 6, 4, 0, 7, 3, 1, 5}));
    const auto st = mesh.get_primvar2("st");
    ASSERT_TRUE(st.has_value());
    ASSERT_EQ(st->size(), 48u);
    EXPECT_FLOAT_EQ((*st)[0], 0.375f);
    EXPECT_FLOAT_EQ((*st)[47], 0.75f);
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "faceVarying");
    EXPECT_EQ(test::mesh_summaries(*crate).size(), 1u);
    const UsdAttribute *scheme = mesh_prim->find_attribute("subdivisionScheme");
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->variability, "uniform");
    EXPECT_EQ(scheme->default_value.as_text(), "none");
}

template <typename T>
void put_list(std::string &s, const std::vector<T> &v, int width)
{
    s += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i)
            s += ", ";
        if (width > 1 && i % std::size_t(width) == 0)
            s += '(';
        char buf[32];
        s.append(buf, std::to_chars(buf, buf + sizeof buf, v[i]).ptr);
        if (width > 1 && i % std::size_t(width) == std::size_t(width) - 1)
            s += ')';
    }
    s += ']';
}

TEST(CrateReader, ArraysOfManyMegabytesReadExactly)
{
    // A 700 x 700 grid: points (5.9 MB), compressed counts (2 MB) and indices (7.8 MB,
    // decoded after the smaller counts block), a table-coded and an int-coded float
    // array after them, and a compressed uint64 array; each read back exactly.
    const std::size_t side = 700;
    std::vector<float> points, weights, ramp;
    std::vector<std::int32_t> counts, indices;
    std::vector<std::int64_t> ids;
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            points.insert(points.end(),
                          {float(x) * 0.25f, float(y) * -0.5f, float((x * 7 + y * 3) % 11) * 0.125f});
            weights.push_back(float((x + y) % 3) * 0.5f);
            ramp.push_back(float(int(x) - int(y)));
            ids.push_back(std::int64_t(y * side + x) * 4099 + (std::int64_t(1) << 40));
        }
    for (std::size_t y = 0; y + 1 < side; ++y)
        for (std::size_t x = 0; x + 1 < side; ++x) {
            const auto a = std::int32_t(y * side + x);
            counts.push_back(x % 5 == 0 ? 3 : 4);
            indices.insert(indices.end(), {a, a + 1, a + std::int32_t(side) + 1, a + std::int32_t(side)});
        }
    test::CrateWriter w;
    w.spec("/", 7, {{"primChildren", w.token_vector({"Grid"})}});
    w.spec("/Grid", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Mesh")},
            {"properties",
             w.token_vector({"points", "faceVertexCounts", "faceVertexIndices", "weights", "ramp", "ids"})}});
    w.spec("/Grid.points", 1,
           {{"typeName", w.token_value("point3f[]")}, {"default", w.float_array(24, points)}});
    w.spec("/Grid.faceVertexCounts", 1,
           {{"typeName", w.token_value("int[]")}, {"default", w.int_array(counts, true)}});
    w.spec("/Grid.faceVertexIndices", 1,
           {{"typeName", w.token_value("int[]")}, {"default", w.int_array(indices, true)}});
    w.spec("/Grid.weights", 1,
           {{"typeName", w.token_value("float[]")}, {"default", w.float_array(8, weights, 't')}});
    w.spec("/Grid.ramp", 1, {{"typeName", w.token_value("float[]")}, {"default", w.float_array(8, ramp, 'i')}});
    w.spec("/Grid.ids", 1, {{"typeName", w.token_value("uint64[]")}, {"default", w.int64_array(ids, true, 6)}});
    const std::string crate = w.finish();

    std::string usda = "#usda 1.0\ndef Mesh \"Grid\"\n{\n    point3f[] points = ";
    put_list(usda, points, 3);
    usda += "\n    int[] faceVertexCounts = ";
    put_list(usda, counts, 1);
    usda += "\n    int[] faceVertexIndices = ";
    put_list(usda, indices, 1);
    usda += "\n    float[] weights = ";
    put_list(usda, weights, 1);
    usda += "\n    float[] ramp = ";
    put_list(usda, ramp, 1);
    usda += "\n    uint64[] ids = ";
    put_list(usda, ids, 1);
    usda += "\n}\n";

    const QString dir = test::test_output_dir();
    const QString crate_file = test::write_file(dir + QStringLiteral("/large.usdc"),
                                                QByteArray(crate.data(), qsizetype(crate.size())));
    const QString text_file = test::write_file(dir + QStringLiteral("/large.usda"),
                                               QByteArray(usda.data(), qsizetype(usda.size())));
    const std::pair<const char *, std::function<UsdStagePtr()>> reads[] = {
        {"crate in memory", [&] { return UsdStage::open_from_text(crate, "large.usdc"); }},
        {"crate file", [&] { return UsdStage::open(crate_file); }},
        {"text in memory", [&] { return UsdStage::open_from_text(usda, "large.usda"); }},
        {"text file", [&] { return UsdStage::open(text_file); }},
    };
    for (const auto &[how, read] : reads) {
        SCOPED_TRACE(how);
        const UsdStagePtr stage = read();
        UsdPrim *prim = stage->get_prim_at_path("/Grid");
        ASSERT_NE(prim, nullptr);
        UsdGeomMesh mesh(*prim);
        EXPECT_EQ(mesh.get_points(), points);
        EXPECT_EQ(mesh.get_face_vertex_counts(), std::vector<int>(counts.begin(), counts.end()));
        EXPECT_EQ(mesh.get_face_vertex_indices(), std::vector<int>(indices.begin(), indices.end()));
        const UsdAttribute *wa = prim->find_attribute("weights");
        const UsdAttribute *ra = prim->find_attribute("ramp");
        const UsdAttribute *ia = prim->find_attribute("ids");
        ASSERT_TRUE(wa && ra && ia);
        EXPECT_EQ(wa->default_value.floats, weights);
        EXPECT_EQ(ra->default_value.floats, ramp);
        EXPECT_EQ(ia->default_value.int64s, ids);
    }
}

} // namespace
} // namespace zentile
