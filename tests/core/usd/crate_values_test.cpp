// Every value kind of the crate reader, written by the tests' crate writer and
// compared with the stage the text reader builds from the same layer as USDA.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "stage_compare.h"
#include "support/crate_writer.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>

namespace zentile {
namespace {

using test::CrateWriter;
using Rep = CrateWriter::Rep;

// A layer with prim /P (def, typeless) holding one attribute.
std::string one_attribute(CrateWriter &w, const std::string &name, const std::string &type_name,
                          CrateWriter::Fields attr_fields)
{
    w.spec("/", 7, {{"primChildren", w.token_vector({"P"})}});
    w.spec("/P", 6, {{"specifier", w.specifier(0)}, {"properties", w.token_vector({name})}});
    attr_fields.insert(attr_fields.begin(), {"typeName", w.token_value(type_name)});
    w.spec("/P." + name, 1, std::move(attr_fields));
    return w.finish();
}

std::vector<double> d(std::initializer_list<double> v)
{
    return v;
}

TEST(CrateValues, EveryValueKindReadsAsItsTextForm)
{
    struct Case
    {
        const char *name;
        const char *type_name;
        const char *text_value; // after "<type> a = "
        std::function<Rep(CrateWriter &)> value;
        int minor = 8;
    };
    const Case cases[] = {
        {"bool", "bool", "true", [](CrateWriter &w) { return w.bool_value(true); }},
        {"int", "int", "-7", [](CrateWriter &w) { return w.int_value(-7); }},
        {"uint", "uint", "4000000000", [](CrateWriter &w) { return w.inlined(4, 4000000000u); }},
        {"int64 out of line", "int64", "-5000000000",
         [](CrateWriter &w) { return w.int64_value(-5000000000ll); }},
        {"int64 inline", "int64", "-5", [](CrateWriter &w) { return w.inlined(5, 0xfffffffbu); }},
        {"half", "half", "1.5", [](CrateWriter &w) { return w.inlined(7, 0x3e00); }},
        {"float", "float", "0.25", [](CrateWriter &w) { return w.float_value(0.25f); }},
        {"double inline", "double", "2", [](CrateWriter &w) { return w.double_value(2.0); }},
        {"double out of line", "double", "0.1", [](CrateWriter &w) { return w.double_value(0.1); }},
        {"string", "string", "\"hi there\"", [](CrateWriter &w) { return w.string_value("hi there"); }},
        {"token", "token", "\"tok\"", [](CrateWriter &w) { return w.token_value("tok"); }},
        {"asset", "asset", "@./tex/a.png@", [](CrateWriter &w) { return w.asset_value("./tex/a.png"); }},
        {"vec3f inline", "float3", "(1, 0, -2)", [](CrateWriter &w) { return w.inlined(24, 0x00fe0001u); }},
        {"vec3f", "float3", "(0.5, 1, 2.25)",
         [](CrateWriter &w) {
             return w.tuple_value(24, d({0.5, 1, 2.25}));
         }},
        {"vec2i", "int2", "(3, -4)",
         [](CrateWriter &w) {
             return w.tuple_value(22, d({3, -4}));
         }},
        {"double3", "double3", "(0.1, 0.2, 0.3)",
         [](CrateWriter &w) {
             return w.tuple_value(23, d({0.1, 0.2, 0.3}));
         }},
        {"quatf", "quatf", "(1, 0.5, 0.25, 0)",
         [](CrateWriter &w) {
             return w.tuple_value(17, d({0.5, 0.25, 0, 1}));
         }},
        {"matrix4d diagonal inline", "matrix4d", "((2, 0, 0, 0), (0, 3, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1))",
         [](CrateWriter &w) { return w.inlined(15, 0x01010302u); }},
        {"matrix2d", "matrix2d", "((1, 2), (3, 4.5))",
         [](CrateWriter &w) {
             return w.tuple_value(13, d({1, 2, 3, 4.5}));
         }},
        {"value block", "float", "None", [](CrateWriter &w) { return w.value_block(); }},
        {"int array raw", "int[]", "[1, -2, 3]",
         [](CrateWriter &w) {
             return w.int_array({1, -2, 3}, false);
         }},
        {"int array compressed", "int[]",
         "[0, 1, 2, 3, 4, 100, 101, -30000, 5, 6, 7, 8, 2000000000, 9, 10, 11, 12]",
         [](CrateWriter &w) {
             return w.int_array({0, 1, 2, 3, 4, 100, 101, -30000, 5, 6, 7, 8, 2000000000, 9, 10, 11, 12}, true);
         }},
        {"int array compressed, version 0.7", "int[]",
         "[5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10]",
         [](CrateWriter &w) {
             return w.int_array({5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10}, true);
         },
         7},
        {"int64 array compressed", "int64[]",
         "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 9000000000000]",
         [](CrateWriter &w) {
             return w.int64_array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 9000000000000ll}, true);
         }},
        {"uint array compressed", "uint[]",
         "[0, 1, 4294967295, 3, 4, 5, 6, 7, 2147483648, 9, 10, 11, 12, 13, 14, 15]",
         [](CrateWriter &w) {
             return w.int64_array({0, 1, 4294967295ll, 3, 4, 5, 6, 7, 2147483648ll, 9, 10, 11, 12, 13, 14, 15},
                                  true, 4);
         }},
        {"uint array raw", "uint[]", "[7, 4294967295]",
         [](CrateWriter &w) {
             return w.int64_array({7, 4294967295ll}, false, 4);
         }},
        {"uint64 array compressed", "uint64[]",
         "[9000000000000, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0]",
         [](CrateWriter &w) {
             return w.int64_array({9000000000000ll, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}, true, 6);
         }},
        {"empty int array", "int[]", "[]", [](CrateWriter &w) { return w.int_array({}, false); }},
        {"empty point3f array with a stored count", "point3f[]", "[]",
         [](CrateWriter &w) { return w.float_array(24, {}); }},
        {"float array int-coded", "float[]", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15]",
         [](CrateWriter &w) {
             return w.float_array(8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -15}, 'i');
         }},
        {"float array table-coded", "float[]",
         "[0.5, 0.25, 0.5, 0.5, 0.25, 0.125, 0.5, 0.5, 0.5, 0.25, 0.5, 0.5, 0.5, 0.125, 0.5, 0.5]",
         [](CrateWriter &w) {
             return w.float_array(8,
                                  {0.5f, 0.25f, 0.5f, 0.5f, 0.25f, 0.125f, 0.5f, 0.5f, 0.5f, 0.25f, 0.5f, 0.5f,
                                   0.5f, 0.125f, 0.5f, 0.5f},
                                  't');
         }},
        {"point3f array", "point3f[]", "[(1, 2, 3), (-0.5, 0, 1e10)]",
         [](CrateWriter &w) {
             return w.float_array(24, {1, 2, 3, -0.5f, 0, 1e10f});
         }},
        {"texCoord2f array", "texCoord2f[]", "[(0, 1), (0.25, 0.75)]",
         [](CrateWriter &w) {
             return w.float_array(20, {0, 1, 0.25f, 0.75f});
         }},
        {"double array", "double[]", "[0.1, -2]",
         [](CrateWriter &w) {
             return w.double_array(9, {0.1, -2});
         }},
        {"half array", "half[]", "[1.5, -2, 0]",
         [](CrateWriter &w) {
             return w.half_array(7, {0x3e00, 0xc000, 0x0000});
         }},
        {"color3h array", "color3h[]", "[(1, 0.5, 0)]",
         [](CrateWriter &w) {
             return w.half_array(25, {0x3c00, 0x3800, 0x0000});
         }},
        {"quatd array", "quatd[]", "[(1, 0, 0, 0), (0.5, 0.5, 0.5, 0.5)]",
         [](CrateWriter &w) {
             return w.double_array(16, {0, 0, 0, 1, 0.5, 0.5, 0.5, 0.5});
         }},
        {"matrix4d array", "matrix4d[]", "[((1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (5, 6, 7, 1))]",
         [](CrateWriter &w) {
             return w.double_array(15, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
         }},
        {"token array", "token[]", "[\"xformOp:translate\", \"xformOp:scale\"]",
         [](CrateWriter &w) {
             return w.token_array({"xformOp:translate", "xformOp:scale"});
         }},
        {"string array", "string[]", "[\"a\", \"\", \"b c\"]",
         [](CrateWriter &w) {
             return w.string_array(10, {"a", "", "b c"});
         }},
        {"asset array", "asset[]", "[@a.png@, @b/c.exr@]",
         [](CrateWriter &w) {
             return w.string_array(12, {"a.png", "b/c.exr"});
         }},
        {"bool array", "bool[]", "[true, false, true]",
         [](CrateWriter &w) {
             return w.bool_array({true, false, true});
         }},
    };
    const QString dir = test::test_output_dir();
    QStringList files;
    std::vector<std::pair<const Case *, UsdStagePtr>> read;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CrateWriter w(c.minor);
        const std::string crate = one_attribute(w, "a", c.type_name, {{"default", c.value(w)}});
        files << dir + QStringLiteral("/kind%1.usdc").arg(files.size());
        test::write_file(files.back(), QByteArray(crate.data(), qsizetype(crate.size())));
        read.emplace_back(&c, UsdStage::open_from_text(crate, "crate"));
        const std::string text = std::string("#usda 1.0\ndef \"P\"\n{\n    ") + c.type_name +
                                 " a = " + c.text_value + "\n}\n";
        try {
            const UsdStagePtr ours = UsdStage::open_from_text(crate, "crate");
            const UsdStagePtr want = UsdStage::open_from_text(text, "text");
            test::expect_same_stage(*ours, *want);
            const UsdPrim *p = ours->get_prim_at_path("/P");
            ASSERT_NE(p, nullptr);
            ASSERT_NE(p->find_attribute("a"), nullptr);
        } catch (const UsdError &e) {
            ADD_FAILURE() << e.what();
        }
    }
    // tinyusdz reads the same files to the same values where it can
    const QString node = test::find_program(QStringLiteral("node"));
    if (node.isEmpty() ||
        !QFileInfo::exists(QStringLiteral(ZENTILE_VALIDATORS_DIR "/node_modules/tinyusdz/tinyusdz.wasm")))
        GTEST_SKIP() << "node or tinyusdz absent: the files were not read by tinyusdz";
    const test::ProcessResult r = test::run_process(
        node, QStringList{QStringLiteral(ZENTILE_VALIDATORS_DIR "/usd_layer_text.cjs")} + files, 120000);
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), files.size());
    // tinyusdz prints a matrix2d as a 4x4 matrix holding the four values in its first row
    const std::string printed_wrongly = "matrix2d";
    int agreed = 0;
    std::string not_read;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Case &c = *read[std::size_t(i)].first;
        SCOPED_TRACE(std::string("tinyusdz: ") + c.name);
        const auto j = nlohmann::json::parse(lines[i].toStdString());
        if (!j["ok"].get<bool>() || c.name == printed_wrongly) {
            not_read += std::string(c.name) + "; ";
            continue;
        }
        const UsdStagePtr theirs = UsdStage::open_from_text(j["text"].get<std::string>(), "tinyusdz");
        const UsdPrim *tp = theirs->get_prim_at_path("/P");
        ASSERT_NE(tp, nullptr);
        const UsdAttribute *ta = tp->find_attribute("a");
        ASSERT_NE(ta, nullptr);
        std::string why;
        EXPECT_TRUE(test::same_value(
            read[std::size_t(i)].second->get_prim_at_path("/P")->find_attribute("a")->default_value,
            ta->default_value, &why))
            << why << "\n"
            << j["text"].get<std::string>();
        ++agreed;
    }
    std::printf("tinyusdz agrees on %d of %d value kinds; not compared: %s\n", agreed, int(files.size()),
                not_read.c_str());
    EXPECT_GT(agreed, int(files.size()) / 2);
}

TEST(CrateValues, ComparisonSeesWrongValues)
{
    // the quaternion stored (i j k real) must not read in stored order, and one
    // changed element of a compressed array must show
    CrateWriter w;
    const std::string crate = one_attribute(w, "a", "quatf",
                                            {{"default", w.tuple_value(17, d({0.5, 0.25, 0, 1}))}});
    const UsdStagePtr ours = UsdStage::open_from_text(crate, "crate");
    const UsdStagePtr stored_order =
        UsdStage::open_from_text("#usda 1.0\ndef \"P\"\n{\n    quatf a = (0.5, 0.25, 0, 1)\n}\n", "t");
    EXPECT_NONFATAL_FAILURE(test::expect_same_stage(*ours, *stored_order), "a: ");

    CrateWriter w2;
    std::vector<std::int32_t> v(40);
    for (int i = 0; i < 40; ++i)
        v[static_cast<std::size_t>(i)] = i * 3;
    const std::string crate2 = one_attribute(w2, "a", "int[]", {{"default", w2.int_array(v, true)}});
    v[17] = 5;
    std::string text = "#usda 1.0\ndef \"P\"\n{\n    int[] a = [";
    for (int i = 0; i < 40; ++i)
        text += (i ? ", " : "") + std::to_string(v[static_cast<std::size_t>(i)]);
    text += "]\n}\n";
    const UsdStagePtr a = UsdStage::open_from_text(crate2, "crate");
    const UsdStagePtr b = UsdStage::open_from_text(text, "t");
    EXPECT_NONFATAL_FAILURE(test::expect_same_stage(*a, *b), "element 17");
}

TEST(CrateValues, PrimStructureListOpsArcsAndVariantsReadAsTheirTextForm)
{
    CrateWriter w;
    using L = CrateWriter::ListOp;
    w.spec("/", 7,
           {{"defaultPrim", w.token_value("World")},
            {"metersPerUnit", w.double_value(0.01)},
            {"upAxis", w.token_value("Y")},
            {"documentation", w.string_value("hello")},
            {"subLayers", w.string_vector({"./base.usda"})},
            {"primChildren", w.token_vector({"World", "Proto", "_class_X"})}});
    L api;
    api.prepended = {"MaterialBindingAPI"};
    api.appended = {"GeomModelAPI"};
    L sets;
    sets.prepended = {"geo"};
    const Rep inner = w.dictionary({{"n", w.int_value(3)}});
    w.spec("/World", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Xform")},
            {"kind", w.token_value("component")},
            {"apiSchemas", w.token_list_op(api)},
            {"references", w.reference_list_op({{"./asset.usda", "/Asset"}, {"", "/Proto"}})},
            {"payload", w.payload_list_op({{"./heavy.usda", ""}})},
            {"variantSelection", w.variant_selection({{"geo", "quads"}})},
            {"variantSetNames", w.string_list_op(sets)},
            {"customData", w.dictionary({{"note", w.string_value("x")}, {"inner", inner}})},
            {"active", w.bool_value(true)},
            {"properties", w.token_vector({"anim", "purpose", "inputs:x", "material:binding"})},
            {"variantSetChildren", w.token_vector({"geo"})}});
    w.spec("/World.anim", 1,
           {{"typeName", w.token_value("double")},
            {"timeSamples", w.time_samples({1, 2}, {w.double_value(2.5), w.double_value(3)})}});
    w.spec("/World.purpose", 1,
           {{"typeName", w.token_value("token")},
            {"custom", w.bool_value(true)},
            {"variability", w.variability_uniform()},
            {"default", w.token_value("render")}});
    L connect;
    connect.is_explicit = true;
    connect.explicit_items = {"/World/S.outputs:y"};
    w.spec("/World.inputs:x", 1,
           {{"typeName", w.token_value("float")}, {"connectionPaths", w.path_list_op(connect)}});
    L target;
    target.is_explicit = true;
    target.explicit_items = {"/World/M"};
    w.spec("/World.material:binding", 8, {{"targetPaths", w.path_list_op(target)}});
    w.spec("/World{geo=}", 11, {{"variantChildren", w.token_vector({"quads", "tris"})}});
    w.spec("/World{geo=quads}", 10,
           {{"kind", w.token_value("assembly")}, {"primChildren", w.token_vector({"shape"})}});
    w.spec("/World{geo=quads}/shape", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Mesh")},
            {"properties", w.token_vector({"faceVertexCounts"})}});
    w.spec("/World{geo=quads}/shape.faceVertexCounts", 1,
           {{"typeName", w.token_value("int[]")}, {"default", w.int_array({4}, false)}});
    w.spec("/World{geo=tris}", 10, {});
    w.spec("/Proto", 6, {{"specifier", w.specifier(1)}});
    w.spec("/_class_X", 6, {{"specifier", w.specifier(2)}});
    const std::string crate = w.finish();

    const char *text = R"(#usda 1.0
(
    "hello"
    defaultPrim = "World"
    metersPerUnit = 0.01
    upAxis = "Y"
    subLayers = [@./base.usda@]
)

def Xform "World" (
    kind = "component"
    prepend apiSchemas = ["MaterialBindingAPI"]
    append apiSchemas = ["GeomModelAPI"]
    prepend references = [@./asset.usda@</Asset>, </Proto>]
    prepend payload = @./heavy.usda@
    variants = {
        string geo = "quads"
    }
    prepend variantSets = "geo"
    customData = {
        string note = "x"
        dictionary inner = {
            int n = 3
        }
    }
    active = true
)
{
    double anim.timeSamples = {
        1: 2.5,
        2: 3,
    }
    custom uniform token purpose = "render"
    float inputs:x.connect = </World/S.outputs:y>
    rel material:binding = </World/M>
    variantSet "geo" = {
        "quads" (kind = "assembly") {
            def Mesh "shape" { int[] faceVertexCounts = [4] }
        }
        "tris" {
        }
    }
}
over "Proto" { }
class "_class_X" { }
)";
    const UsdStagePtr ours = UsdStage::open_from_text(crate, "crate");
    const UsdStagePtr want = UsdStage::open_from_text(text, "text");
    test::expect_same_stage(*ours, *want);
    const UsdPrim *world = ours->get_prim_at_path("/World");
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->variant_sets().size(), 1u);
    EXPECT_EQ(world->variant_sets()[0].variants[0].body->children().size(), 1u);
    EXPECT_EQ(ours->get_prim_at_path("/Proto")->specifier(), UsdSpecifier::Over);
    EXPECT_EQ(ours->get_prim_at_path("/_class_X")->specifier(), UsdSpecifier::Class);
}

} // namespace
} // namespace zentile
