// The stage: traversal and pruning, opening files, composition kept as data only,
// prims defined in memory.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_reader.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace zentile {
namespace {

// Keeps the order of prims, so comparing the result checks the traversal order as well as the set
// of paths. The pointers are borrowed from the stage, which must still be alive here; the strings
// are copies.
std::vector<std::string> paths_of(const std::vector<UsdPrim *> &prims)
{
    std::vector<std::string> out;
    for (const UsdPrim *p : prims)
        out.push_back(p->path());
    return out;
}

// Mesh prims reached by the default traversal, as "path:points" ("path:-" without
// default points), then ":st" or ":st+indices" when the mesh has texture coordinates.
struct TraversalCase
{
    const char *name;
    const char *text;
    // Compared as a whole vector, so the order counts. An empty list means that no mesh may be
    // reached, as when the mesh itself is an over.
    std::vector<std::string> meshes; // traversed Mesh prims with their point counts
};

const std::vector<TraversalCase> &traversal_cases()
{
    static const std::vector<TraversalCase> cases = {
        {"nested xforms",
         R"(#usda 1.0
def Xform "A" {
    def Xform "B" {
        def Xform "C" {
            def Mesh "Deep" { point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)] }
        }
    }
    def Mesh "Shallow" { point3f[] points = [(0, 0, 0)] }
}
)",
         {"/A/B/C/Deep:3", "/A/Shallow:1"}},
        {"over parent prunes its subtree",
         R"(#usda 1.0
over "Overridden" {
    def Mesh "Hidden" { point3f[] points = [(0, 0, 0)] }
}
def Mesh "Shown" { point3f[] points = [(0, 0, 0)] }
)",
         {"/Shown:1"}},
        {"over mesh itself",
         R"(#usda 1.0
over Mesh "M" { point3f[] points = [(0, 0, 0)] }
)",
         {}},
        {"class prim is abstract",
         R"(#usda 1.0
class Mesh "_class_M" { point3f[] points = [(0, 0, 0)] }
class "_class_X" { def Mesh "Inner" { point3f[] points = [(0, 0, 0)] } }
def Mesh "Real" ( inherits = </_class_M> ) { point3f[] points = [(0, 0, 0), (1, 1, 1)] }
)",
         {"/Real:2"}},
        {"inactive prims",
         R"(#usda 1.0
def Xform "Off" ( active = false ) {
    def Mesh "Child" ( active = true ) { point3f[] points = [(0, 0, 0)] }
}
def Mesh "OffMesh" ( active = 0 ) { point3f[] points = [(0, 0, 0)] }
def Mesh "On" ( active = true ) { point3f[] points = [(0, 0, 0)] }
)",
         {"/On:1"}},
        {"points only as time samples",
         R"(#usda 1.0
def Mesh "Animated" {
    point3f[] points.timeSamples = {
        0: [(0, 0, 0), (1, 0, 0), (0, 1, 0)],
        10: [(0, 0, 1), (1, 0, 1), (0, 1, 1)],
    }
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
}
)",
         {"/Animated:-"}},
        {"two mesh prims in file order",
         R"(#usda 1.0
def Mesh "Second" { point3f[] points = [(0, 0, 0), (1, 0, 0)] }
def Mesh "First" { point3f[] points = [(0, 0, 0)] }
)",
         {"/Second:2", "/First:1"}},
        {"blocked st indices",
         R"(#usda 1.0
def Mesh "M" {
    int[] faceVertexCounts = [3]
    int[] faceVertexIndices = [0, 1, 2]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] (
        interpolation = "faceVarying"
    )
    int[] primvars:st:indices = None
}
)",
         {"/M:3:st"}},
        {"blocked points",
         R"(#usda 1.0
def Mesh "M" { point3f[] points = None }
)",
         {"/M:-"}},
        {"mesh only in a variant",
         R"(#usda 1.0
def Xform "V" ( variants = { string look = "a" } prepend variantSets = "look" ) {
    variantSet "look" = { "a" { def Mesh "InVariant" { point3f[] points = [(0, 0, 0)] } } }
}
)",
         {}},
        {"mesh only through a reference and a payload",
         R"(#usda 1.0
( subLayers = [@./layer.usda@] )
def Xform "Ref" ( prepend references = @./mesh.usda@</Mesh> ) {}
def Xform "Pay" ( payload = @./mesh.usda@ ) {}
)",
         {}},
        {"strings with escapes and dictionaries in metadata",
         R"(#usda 1.0
(
    doc = """A "layer"
with lines"""
    customLayerData = { dictionary tool = { string name = "a\tb\\c\"d" int[] v = [1] } }
)
def Mesh "M" (
    doc = 'it\'s'
    assetInfo = { asset identifier = @./m.usda@ string name = "}{)(" }
    customData = { dictionary d = { dictionary e = { bool b = true } } }
) {
    string label = "closing } ] ) inside"
    point3f[] points = [(0, 0, 0)]
}
)",
         {"/M:1"}},
    };
    return cases;
}

TEST(UsdStage, TraversalPrunesLikeTheDefaultPredicate)
{
    for (const TraversalCase &c : traversal_cases()) {
        SCOPED_TRACE(c.name);
        const UsdStagePtr stage = UsdStage::open_from_text(c.text, "case.usda");
        // Order is part of the check: with Second written before First in the file, the result
        // must be "/Second:2", "/First:1" and not the sorted form.
        EXPECT_EQ(test::traversed_meshes(*stage), c.meshes);
    }
}

// The same table read by tinyusdz as a layer (uncomposed): the same Mesh prims,
// reached or not.
TEST(UsdStage, TraversalTableAgreesWithTinyusdz)
{
    const QString dir = test::test_output_dir();
    int i = 0;
    for (const TraversalCase &c : traversal_cases()) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/case%1.usda").arg(i++);
        test::write_file(path, QByteArray(c.text));
        std::string why;
        const auto theirs = test::tinyusdz_meshes(path, &why);
        if (!theirs)
            GTEST_SKIP() << why;
        test::expect_same_meshes(test::mesh_summaries(*UsdStage::open_layer(path, UsdaReadOptions{})), *theirs);
    }
}

TEST(UsdStage, TraversalOrderIsDepthFirstPreOrder)
{
    const UsdStagePtr stage = UsdStage::open_from_text(R"(#usda 1.0
def "A" { def "A1" { def "A11" {} } def "A2" {} }
def "B" {}
class "C" { def "C1" {} }
)",
                                                       "order.usda");
    // A prim comes before its children, and its whole subtree before its next sibling, hence A11
    // ahead of A2. The class C takes C1 with it out of the default traversal, while traverse_all()
    // still lists both.
    EXPECT_EQ(paths_of(stage->traverse()),
              (std::vector<std::string>{"/A", "/A/A1", "/A/A1/A11", "/A/A2", "/B"}));
    EXPECT_EQ(paths_of(stage->traverse_all()),
              (std::vector<std::string>{"/A", "/A/A1", "/A/A1/A11", "/A/A2", "/B", "/C", "/C/C1"}));
    const UsdPrim *c1 = stage->get_prim_at_path("/C/C1");
    ASSERT_NE(c1, nullptr);
    // C1 is written with def, so it counts as defined, yet it is abstract because its parent is a
    // class. The two flags are independent, and being defined is not enough for traverse() to
    // reach a prim.
    EXPECT_TRUE(c1->is_abstract());
    EXPECT_TRUE(c1->is_defined());
    EXPECT_EQ(stage->get_prim_at_path("/A/A3"), nullptr);
    // A lookup needs an absolute path without empty parts. Other spellings give null just as an
    // unknown prim does; they do not throw, unlike define_prim() with a bad path.
    EXPECT_EQ(stage->get_prim_at_path("A"), nullptr);
    EXPECT_EQ(stage->get_prim_at_path("/A//A1"), nullptr);
}

TEST(UsdStage, OpenRejectsWhatItCannotRead)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message_part;
    };
    const Case cases[] = {
        {"crate", QByteArray("PXR-USDC\x08\0\0\0\0\0\0\0", 16), "binary USD (crate, .usdc)"},
        {"usdz", QByteArray("PK\x03\x04rest", 8), "USDZ package"},
        {"gltf json", QByteArray("{\"asset\": {\"version\": \"2.0\"}}"), "not a USDA text file"},
        {"empty", QByteArray(), "not a USDA text file"},
        {"truncated text", QByteArray("#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(1, 2"), "expected"},
    };
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/model%1.usd").arg(i++);
        test::write_file(path, c.bytes);
        try {
            (void)UsdStage::open(path);
            ADD_FAILURE() << "no error";
        } catch (const UsdError &e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.message_part), std::string::npos) << what;
            EXPECT_NE(what.find(path.toStdString()), std::string::npos) << what;
        }
    }
    EXPECT_THROW((void)UsdStage::open(dir + QStringLiteral("/missing.usda")), UsdError);
}

TEST(UsdStage, OpensTextWhateverTheExtension)
{
    // The suffix .usd does not tell text from binary, so the header in the content has to decide.
    // The text also uses CRLF line ends, which the parser must take as plain line breaks.
    const QString path = test::test_output_dir() + QStringLiteral("/model.usd");
    test::write_file(path, "#usda 1.0\r\ndef Mesh \"M\"\r\n{\r\n    point3f[] points = [(1, 2, 3)]\r\n}\r\n");
    const UsdStagePtr stage = UsdStage::open(path);
    EXPECT_EQ(stage->root_layer_path(), path);
    EXPECT_EQ(test::traversed_meshes(*stage), (std::vector<std::string>{"/M:1"}));
}

#ifdef Q_OS_UNIX
// A pipe has no size: it is read up to the cap, never without end.
TEST(UsdStage, OpensAPipeUpToTheCap)
{
    const QString fifo = test::test_output_dir() + QStringLiteral("/model.usda");
    // Both cases reuse this one pipe. mkfifo fails if the name already exists, and without the
    // pipe the open calls below would make no sense, so the test stops here.
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    struct Case
    {
        const char *name;
        std::size_t cap;
        bool ok;
    };
    // The writer sends 58 bytes of USDA and 30000 line breaks, 30058 bytes in all: well below
    // 1048576 and well above 4096.
    const Case cases[] = {{"within the cap", 1u << 20, true}, {"beyond the cap", 4096, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opening a pipe for writing waits until someone opens it for reading, and the other way
        // round, so writer and reader need separate threads. The lambda captures by reference,
        // which holds because the join comes before the end of the iteration.
        std::thread writer([&] {
            std::FILE *f = std::fopen(fifo.toUtf8().constData(), "wb");
            if (!f)
                return;
            std::string text = "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(1, 2, 3)] }\n";
            text += std::string(30000, '\n'); // below the pipe buffer: the writer never blocks
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        });
        UsdaReadOptions options;
        options.max_file_bytes = c.cap;
        // Either branch checks the outcome against c.ok, so an unexpected success and an
        // unexpected error both fail the test.
        try {
            const UsdStagePtr stage = UsdStage::open(fifo, options);
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(test::traversed_meshes(*stage), (std::vector<std::string>{"/M:1"}));
        } catch (const UsdError &e) {
            EXPECT_FALSE(c.ok) << e.what();
            EXPECT_NE(std::string(e.what()).find("file too large"), std::string::npos) << e.what();
        }
        // Reached after success and after a UsdError alike. Destroying a thread that was not
        // joined would end the program.
        writer.join();
    }
}
#endif

TEST(UsdStage, DefinePrimInMemory)
{
    const UsdStagePtr stage = UsdStage::create_in_memory();
    EXPECT_TRUE(stage->traverse().empty());
    EXPECT_TRUE(stage->root_layer_path().isEmpty());
    // The missing ancestors are created on the way. They are defined, so the traversal below
    // reaches the mesh, but they get an empty type name because the given type belongs to the last
    // prim alone.
    UsdPrim &m = stage->define_prim("/World/Geo/Mesh", "Mesh");
    EXPECT_EQ(m.path(), "/World/Geo/Mesh");
    EXPECT_EQ(m.type_name(), "Mesh");
    EXPECT_EQ(stage->get_prim_at_path("/World")->type_name(), "");
    // Defining the same path again returns the existing prim, as the equal addresses show, so m
    // stays usable afterwards.
    EXPECT_EQ(&stage->define_prim("/World/Geo/Mesh", "Mesh"), &m);
    EXPECT_EQ(paths_of(stage->traverse()),
              (std::vector<std::string>{"/World", "/World/Geo", "/World/Geo/Mesh"}));
    // Switching off the leaf removes just that prim: three traversed prims become two, the
    // ancestors.
    m.set_active(false);
    EXPECT_EQ(stage->traverse().size(), 2u);
    m.set_active(true);

    // In order: nothing, the root itself, a relative path, an empty part, a trailing slash, a name
    // starting with a digit, a dot and a blank.
    const char *const bad[] = {"", "/", "World", "/a//b", "/a/b/", "/1abc", "/a.b", "/a b"};
    for (const char *p : bad) {
        SCOPED_TRACE(p);
        EXPECT_THROW(stage->define_prim(p, "Mesh"), UsdError);
    }
}

TEST(UsdStage, DefinePrimTurnsAnOverIntoDef)
{
    const UsdStagePtr stage = UsdStage::open_from_text("#usda 1.0\nover \"O\" { over \"M\" {} }\n", "o.usda");
    EXPECT_TRUE(stage->traverse().empty());
    stage->define_prim("/O/M", "Mesh");
    EXPECT_EQ(paths_of(stage->traverse()), (std::vector<std::string>{"/O", "/O/M"}));
}

} // namespace
} // namespace zentile
