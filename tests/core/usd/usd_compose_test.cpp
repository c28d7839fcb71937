// Composition of small layers written by the test: sublayers, references,
// payloads, variants, over and class, cycles and missing files.

#include "core/usd/usd_stage.h"
#include "support/crate_writer.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <QDir>

#include <gtest/gtest.h>

#include <utility>

namespace zentile {
namespace {

const char *const kMeshAsset = R"(#usda 1.0
( defaultPrim = "Asset" )
def Xform "Asset" {
    def Mesh "Shape" { point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)] }
}
)";

struct ComposeCase
{
    const char *name;
    std::vector<std::pair<const char *, const char *>> files; // first is the root layer
    std::vector<std::string> meshes;                          // traversed, "path:points"
    std::vector<const char *> errors;                         // parts of the reported errors
};

TEST(UsdCompose, CompositionTable)
{
    const ComposeCase cases[] = {
        {"sublayer stack: the stronger opinion wins",
         {{"root.usda", "#usda 1.0\n( subLayers = [@./strong.usda@, @./weak.usda@] )\n"},
          {"strong.usda", "#usda 1.0\nover \"M\" { point3f[] points = [(0, 0, 0), (1, 0, 0)] }\n"},
          {"weak.usda",
           "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(0, 0, 0)]\n int[] faceVertexCounts = [3] }\n"}},
         {"/M:2"},
         {}},
        {"external reference to a prim of a second file",
         {{"root.usda", "#usda 1.0\ndef \"Ref\" ( prepend references = @./asset.usda@</Asset> ) {}\n"},
          {"asset.usda", kMeshAsset}},
         {"/Ref/Shape:3"},
         {}},
        {"reference without a prim path takes the default prim",
         {{"root.usda", "#usda 1.0\ndef \"Ref\" ( references = @sub/asset.usda@ ) {}\n"},
          {"sub/asset.usda", kMeshAsset}},
         {"/Ref/Shape:3"},
         {}},
        {"internal reference to a hidden over",
         {{"root.usda",
           "#usda 1.0\nover \"Proto\" { def Mesh \"Shape\" { point3f[] points = [(0, 0, 0), (1, 1, 1)] } }\n"
           "def Xform \"Inst\" ( prepend references = </Proto> ) {}\n"}},
         {"/Inst/Shape:2"},
         {}},
        {"variant selection on the referencing prim picks the mesh",
         {{"root.usda",
           "#usda 1.0\ndef \"X\" ( variants = { string geo = \"b\" }\n prepend references = @./asset.usda@</Asset> ) {}\n"},
          {"asset.usda",
           "#usda 1.0\ndef \"Asset\" ( variants = { string geo = \"a\" }\n prepend variantSets = \"geo\" ) {\n"
           " variantSet \"geo\" = {\n"
           "  \"a\" { def Mesh \"A\" { point3f[] points = [(0, 0, 0)] } }\n"
           "  \"b\" { def Mesh \"B\" { point3f[] points = [(0, 0, 0), (1, 0, 0)] } }\n"
           " }\n}\n"}},
         {"/X/B:2"},
         {}},
        {"variant authored in the asset applies without a stronger selection",
         {{"root.usda", "#usda 1.0\ndef \"X\" ( prepend references = @./asset.usda@</Asset> ) {}\n"},
          {"asset.usda",
           "#usda 1.0\ndef \"Asset\" ( variants = { string geo = \"a\" }\n prepend variantSets = \"geo\" ) {\n"
           " variantSet \"geo\" = {\n"
           "  \"a\" { def Mesh \"A\" { point3f[] points = [(0, 0, 0)] } }\n"
           "  \"b\" { def Mesh \"B\" { point3f[] points = [(0, 0, 0), (1, 0, 0)] } }\n"
           " }\n}\n"}},
         {"/X/A:1"},
         {}},
        {"payload",
         {{"root.usda", "#usda 1.0\ndef \"P\" ( prepend payload = @./asset.usda@</Asset> ) {}\n"},
          {"asset.usda", kMeshAsset}},
         {"/P/Shape:3"},
         {}},
        {"list-op editing: a stronger layer deletes a reference",
         {{"root.usda",
           "#usda 1.0\n( subLayers = [@./weak.usda@] )\nover \"R\" ( delete references = @./one.usda@</Asset> ) {}\n"},
          {"weak.usda",
           "#usda 1.0\ndef \"R\" ( prepend references = [@./one.usda@</Asset>, @./two.usda@</Other>] ) {}\n"},
          {"one.usda", kMeshAsset},
          {"two.usda", "#usda 1.0\ndef \"Other\" { def Mesh \"Two\" { point3f[] points = [(0, 0, 0)] } }\n"}},
         {"/R/Two:1"},
         {}},
        {"class and over prims are not drawn",
         {{"root.usda", "#usda 1.0\nclass \"C\" { def Mesh \"M\" { point3f[] points = [(0, 0, 0)] } }\n"
                        "over \"O\" { def Mesh \"M\" { point3f[] points = [(0, 0, 0)] } }\n"
                        "def Xform \"D\" ( references = </C> ) {}\n"}},
         {"/D/M:1"},
         {}},
        {"inherits and specializes bring the class opinions, weaker than local ones",
         {{"root.usda", "#usda 1.0\nclass \"_C\" { def Mesh \"M\" { point3f[] points = [(0, 0, 0)] } }\n"
                        "class \"_S\" { def Mesh \"N\" { point3f[] points = [(0, 0, 0), (1, 0, 0)] } }\n"
                        "def Xform \"X\" ( inherits = </_C>\n specializes = </_S> ) {\n"
                        " over \"M\" { point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)] } }\n"}},
         {"/X/N:2", "/X/M:3"}, // children gather from the weakest site up
         {}},
        {"reference cycle is reported and not followed",
         {{"a.usda",
           "#usda 1.0\ndef \"A\" ( references = @./b.usda@</B> ) { def Mesh \"MA\" { point3f[] points = [(0, 0, 0)] } }\n"},
          {"b.usda",
           "#usda 1.0\ndef \"B\" ( references = @./a.usda@</A> ) { def Mesh \"MB\" { point3f[] points = [(0, 0, 0), (1, 0, 0)] } }\n"}},
         {"/A/MA:1", "/A/MB:2"},
         {"cycle"}},
        {"sublayer cycle is reported",
         {{"a.usda",
           "#usda 1.0\n( subLayers = [@./b.usda@] )\ndef Mesh \"M\" { point3f[] points = [(0, 0, 0)] }\n"},
          {"b.usda", "#usda 1.0\n( subLayers = [@./a.usda@] )\n"}},
         {"/M:1"},
         {"cycle"}},
        {"missing referenced file is reported, the rest loads",
         {{"root.usda",
           "#usda 1.0\ndef \"R\" ( references = @./nope.usda@ ) {}\ndef Mesh \"M\" { point3f[] points = [(0, 0, 0)] }\n"}},
         {"/M:1"},
         {"nope.usda: referenced file is missing"}},
        {"network and non-USD asset paths are refused",
         {{"root.usda",
           "#usda 1.0\ndef \"R\" ( references = [@http://example.com/a.usda@, @./notes.txt@] ) {}\n"}},
         {},
         {"refused", "not a USD layer file"}},
    };
    int n = 0;
    for (const ComposeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = test::test_output_dir() + QStringLiteral("/case%1").arg(n++);
        QDir().mkpath(dir + QStringLiteral("/sub"));
        for (const auto &[name, text] : c.files)
            test::write_file(dir + QLatin1Char('/') + QString::fromUtf8(name), QByteArray(text));
        const UsdStagePtr stage = UsdStage::open(dir + QLatin1Char('/') +
                                                 QString::fromUtf8(c.files.front().first));
        EXPECT_EQ(test::traversed_meshes(*stage), c.meshes);
        std::string all;
        for (const std::string &e : stage->composition_errors)
            all += e + "\n";
        for (const char *part : c.errors)
            EXPECT_NE(all.find(part), std::string::npos) << all;
        if (c.errors.empty()) {
            EXPECT_TRUE(all.empty()) << all;
        }
    }
}

TEST(UsdCompose, ReferencesIntoCrateLayersFindTheirMeshes)
{
    test::CrateWriter w;
    w.spec("/", 7, {{"primChildren", w.token_vector({"Asset"})}, {"defaultPrim", w.token_value("Asset")}});
    w.spec("/Asset", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Xform")},
            {"primChildren", w.token_vector({"Shape"})}});
    w.spec("/Asset/Shape", 6,
           {{"specifier", w.specifier(0)},
            {"typeName", w.token_value("Mesh")},
            {"properties", w.token_vector({"points"})}});
    w.spec("/Asset/Shape.points", 1,
           {{"typeName", w.token_value("point3f[]")}, {"default", w.float_array(24, {0, 0, 0, 1, 0, 0})}});
    const std::string crate = w.finish();
    const QString dir = test::test_output_dir();
    test::write_file(dir + QStringLiteral("/asset.usd"), QByteArray(crate.data(), qsizetype(crate.size())));
    test::write_file(dir + QStringLiteral("/root.usda"),
                     "#usda 1.0\ndef \"A\" ( references = @./asset.usd@ ) {}\n"
                     "def \"B\" ( payload = @./asset.usd@</Asset> ) {}\n");
    const UsdStagePtr stage = UsdStage::open(dir + QStringLiteral("/root.usda"));
    EXPECT_EQ(test::traversed_meshes(*stage), (std::vector<std::string>{"/A/Shape:2", "/B/Shape:2"}));
    EXPECT_TRUE(stage->composition_errors.empty());
}

TEST(UsdCompose, TargetsInsideAReferencedPrimFollowItsNewPath)
{
    const QString dir = test::test_output_dir();
    test::write_file(dir + QStringLiteral("/asset.usda"), R"(#usda 1.0
def Xform "Asset" {
    def Mesh "Shape" {
        rel material:binding = </Asset/Looks/Mat>
        rel proxy = </Elsewhere>
    }
    def Scope "Looks" { def Material "Mat" { token outputs:surface.connect = </Asset/Looks/Mat/S.outputs:surface> } }
}
)");
    test::write_file(dir + QStringLiteral("/root.usda"),
                     "#usda 1.0\ndef \"Ref\" ( references = @./asset.usda@</Asset> ) {}\n");
    const UsdStagePtr stage = UsdStage::open(dir + QStringLiteral("/root.usda"));
    const UsdPrim *shape = stage->get_prim_at_path("/Ref/Shape");
    ASSERT_NE(shape, nullptr);
    const UsdRelationship *binding = shape->find_relationship("material:binding");
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->targets.text, "/Ref/Looks/Mat");
    EXPECT_EQ(shape->find_relationship("proxy")->targets.text, "/Elsewhere"); // outside: kept
    const UsdPrim *mat = stage->get_prim_at_path("/Ref/Looks/Mat");
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->find_attribute("outputs:surface")->connections.text, "/Ref/Looks/Mat/S.outputs:surface");
}

} // namespace
} // namespace zentile
