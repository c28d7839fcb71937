// The USDA reader: grammar, value forms, numbers, limits and malformed input.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_reader.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

namespace zentile {
namespace {

// The fixed layer name matters: the error tests below expect messages to begin with it. The
// default options apply unless a test passes smaller limits.
UsdStagePtr read(const std::string &text, const UsdaReadOptions &options = {})
{
    return UsdStage::open_from_text(text, "test.usda", options);
}

// The message of the UsdError that reading text gives; a failure and no value when it reads.
std::optional<std::string> read_error(const std::string &text, const UsdaReadOptions &options = {})
{
    try {
        (void)read(text, options);
    } catch (const UsdError &e) {
        return std::string(e.what());
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// Returns a reference into the stage, so the stage must outlive its use. A missing prim or
// attribute records a failure and gives a static empty value, which lets the calling test go on
// with its other checks without touching a null pointer.
const UsdValue &default_of(const UsdStage &stage, const char *prim, const char *attr)
{
    static const UsdValue empty;
    const UsdPrim *p = stage.get_prim_at_path(prim);
    if (!p) {
        ADD_FAILURE() << "no prim " << prim;
        return empty;
    }
    const UsdAttribute *a = p->find_attribute(attr);
    if (!a) {
        ADD_FAILURE() << "no attribute " << attr;
        return empty;
    }
    return a->default_value;
}

// Every statement form of the text grammar in one layer.
const char *const kAllForms = R"usda(#usda 1.0
(
    "A layer doc string"
    customLayerData = {
        string creator = "hand \"written\""
        dictionary nested = {
            int[] list = [1, 2, 3]
            double3 v = (1, 2, 3)
            asset file = @a.png@
        }
        "quoted key" = 5
    }
    defaultPrim = "World"
    endTimeCode = 24
    subLayers = [
        @./sub.usda@ (offset = 10; scale = 2),
        @@@odd@name.usda@@@
    ]
    relocates = { </World/A>: </World/B> }
)

# a comment line
def Xform "World" (
    kind = "assembly"   # trailing comment
    prepend apiSchemas = ["MaterialBindingAPI", "GeomModelAPI"]
    references = [@./ref.usda@</Thing> (offset = 1), </World/Local>]
    payload = @./heavy.usda@
    inherits = </_class_Base>
    variants = {
        string shading = "red"
    }
    prepend variantSets = "shading"
    instanceable = false
    permission = public
)
{
    reorder nameChildren = ["Mesh", "Looks"]
    reorder properties = ["xformOp:translate"]
    double3 xformOp:translate = (1, 2, 3)
    double3 xformOp:translate.timeSamples = {
        0: (0, 0, 0),
        12.5: (1, 0, 0),
        24: None,
    }
    uniform token[] xformOpOrder = ["xformOp:translate"]
    matrix4d xformOp:transform = ( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )
    custom uniform string note = 'single \'quoted\''
    custom string doc2 = """triple "quoted"
second line"""
    float spline_attr.spline = { bezier, 1: 5 ; pre (0, 0) ; post (1, 1), }
    bool flag = true
    int big = -9223372036854775807
    double reals = 1.5e-3
    float4 special = (inf, -inf, nan, +2)
    string empty = ""
    asset tex = @@@a@b.png@@@
    token t = "x"
    rel material:binding = </World/Looks/M>
    prepend rel proxies = [</World/A>, </World/B>]
    custom rel empty_rel
    float inputs:a.connect = </World/Looks/M.outputs:x>
    color3f inputs:c = (1, 0.5, 0.25) (
        doc = "property doc"
        customData = { bool ok = 1 }
        displayName = "C"
    )
    int[] blocked = None
    matrix4d[] mats = [( (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0), (0, 0, 0, 1) )]
    /* block comment */ // and a line comment
    variantSet "shading" = {
        "red" (
            doc = "the red one"
        ) {
            color3f displayColor = (1, 0, 0)
            def Mesh "RedOnly"
            {
                point3f[] points = [(0, 0, 0)]
            }
        }
        "blue" {
        }
    }

    def Mesh "Mesh"
    {
    }
    def Scope "Looks"; over "Later" {}
}

class "_class_Base"
{
}
over "Elsewhere"
{
}
)usda";

TEST(UsdaReader, AcceptsEveryStatementForm)
{
    // Scope "Looks" has no body: expect the parser to stop there. Use a complete file.
    std::string text = kAllForms;
    // Must match the line in kAllForms exactly, with indent and line break. If the two drift
    // apart, find() returns npos and replace() throws. The new line keeps the semicolon, so a
    // semicolon between two prims on one line is covered too.
    const std::string bad = "    def Scope \"Looks\"; over \"Later\" {}\n";
    text.replace(text.find(bad), bad.size(), "    def Scope \"Looks\" {}; over \"Later\" {}\n");
    const UsdStagePtr stage = read(text);

    const UsdMetadata &lm = stage->layer_metadata();
    ASSERT_NE(find_metadatum(lm, "doc"), nullptr);
    // The bare string at the top of the layer metadata has no key in the text; it is stored under
    // doc.
    EXPECT_EQ(find_metadatum(lm, "doc")->value.text, "A layer doc string");
    const UsdValue &cld = find_metadatum(lm, "customLayerData")->value;
    ASSERT_EQ(cld.kind, UsdValueKind::Dictionary);
    EXPECT_EQ(cld.find("creator")->text, "hand \"written\"");
    EXPECT_EQ(cld.find("nested")->find("list")->ints, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(cld.find("nested")->find("file")->text, "a.png");
    // The entry has a quoted key with a blank in it and no type name, so its kind has to come from
    // the literal 5.
    EXPECT_EQ(cld.find("quoted key")->integer, 5);
    const UsdValue &subs = find_metadatum(lm, "subLayers")->value;
    ASSERT_EQ(subs.items.size(), 2u);
    EXPECT_EQ(subs.items[0].kind, UsdValueKind::Reference);
    EXPECT_EQ(subs.items[0].text, "./sub.usda");
    // The offset and scale written in parentheses after an asset path become entries of the
    // reference itself, found by key.
    EXPECT_EQ(subs.items[0].find("scale")->integer, 2);
    EXPECT_EQ(subs.items[1].text, "odd@name.usda");
    EXPECT_EQ(find_metadatum(lm, "relocates")->value.entries.at(0).key, "/World/A");

    const UsdPrim *world = stage->get_prim_at_path("/World");
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->type_name(), "Xform");
    const UsdMetadata &md = world->metadata();
    EXPECT_EQ(find_metadatum(md, "kind")->value.text, "assembly");
    // The word prepend is kept in list_op, apart from the value, so the value holds just the two
    // schema names.
    const auto api = std::find_if(md.begin(), md.end(),
                                  [](const UsdMetadatum &m) { return m.key == "apiSchemas"; });
    ASSERT_NE(api, md.end());
    EXPECT_EQ(api->list_op, "prepend");
    EXPECT_EQ(api->value.items.size(), 2u);
    const UsdValue &refs = find_metadatum(md, "references")->value;
    ASSERT_EQ(refs.items.size(), 2u);
    // The first item has an asset and a prim path, split into text and target. The second has no
    // asset, so it is a plain path and not a reference.
    EXPECT_EQ(refs.items[0].text, "./ref.usda");
    EXPECT_EQ(refs.items[0].target, "/Thing");
    EXPECT_EQ(refs.items[0].find("offset")->integer, 1);
    EXPECT_EQ(refs.items[1].kind, UsdValueKind::Path);
    // A payload written without brackets is stored as the value itself, not as a list with one
    // item.
    EXPECT_EQ(find_metadatum(md, "payload")->value.text, "./heavy.usda");
    EXPECT_EQ(find_metadatum(md, "variants")->value.find("shading")->text, "red");
    // The word public stands without quotes in the text and must arrive as a token, not as a
    // string.
    EXPECT_EQ(find_metadatum(md, "permission")->value.kind, UsdValueKind::Token);
    EXPECT_EQ(world->name_children_order.items.size(), 2u);

    // The default and the time samples come from two separate statements and must end up on the
    // same attribute; the second statement may not replace the first.
    const UsdAttribute *tr = world->find_attribute("xformOp:translate");
    ASSERT_NE(tr, nullptr);
    EXPECT_EQ(tr->default_value.kind, UsdValueKind::Tuple);
    ASSERT_EQ(tr->time_samples.size(), 3u);
    EXPECT_EQ(tr->time_samples[1].time, 12.5);
    // None is allowed inside time samples too: the sample at 24 is kept, with a blocked value, and
    // is not dropped.
    EXPECT_TRUE(tr->time_samples[2].value.is_blocked());
    // A single matrix is kept as a generic value with four rows of nested tuples. The matrix array
    // further down is stored flat instead, so one matrix gives 16 doubles there.
    EXPECT_EQ(default_of(*stage, "/World", "xformOp:transform").items.size(), 4u);
    EXPECT_EQ(default_of(*stage, "/World", "note").text, "single 'quoted'");
    EXPECT_EQ(world->find_attribute("note")->variability, "uniform");
    EXPECT_TRUE(world->find_attribute("note")->custom);
    EXPECT_EQ(default_of(*stage, "/World", "doc2").text, "triple \"quoted\"\nsecond line");
    EXPECT_TRUE(default_of(*stage, "/World", "flag").boolean);
    // This number has more digits than a double can hold exactly, so it shows that integers do not
    // pass through a floating-point type.
    EXPECT_EQ(default_of(*stage, "/World", "big").integer, -9223372036854775807LL);
    EXPECT_DOUBLE_EQ(default_of(*stage, "/World", "reals").real, 1.5e-3);
    const UsdValue &special = default_of(*stage, "/World", "special");
    ASSERT_EQ(special.items.size(), 4u);
    EXPECT_TRUE(std::isinf(special.items[0].real) && special.items[0].real > 0);
    EXPECT_TRUE(std::isinf(special.items[1].real) && special.items[1].real < 0);
    EXPECT_TRUE(std::isnan(special.items[2].real));
    // The value +2 has no point or exponent, so it stays an integer even in a float4 between
    // reals. Code that reads generic tuples must look at the kind of each item.
    EXPECT_EQ(special.items[3].integer, 2);
    EXPECT_EQ(default_of(*stage, "/World", "tex").text, "a@b.png");
    EXPECT_EQ(world->find_relationship("material:binding")->targets.text, "/World/Looks/M");
    EXPECT_EQ(world->find_relationship("proxies")->list_op, "prepend");
    // A relationship declared without targets still exists and can be found; only its target value
    // is empty.
    EXPECT_TRUE(world->find_relationship("empty_rel")->targets.is_empty());
    // The connection keeps the property part of its path, ".outputs:x", which a plain prim path
    // would not have.
    EXPECT_EQ(world->find_attribute("inputs:a")->connections.text, "/World/Looks/M.outputs:x");
    const UsdAttribute *c = world->find_attribute("inputs:c");
    EXPECT_EQ(find_metadatum(c->metadata, "displayName")->value.text, "C");
    EXPECT_EQ(find_metadatum(c->metadata, "doc")->value.text, "property doc");
    EXPECT_TRUE(default_of(*stage, "/World", "blocked").is_blocked());
    EXPECT_EQ(default_of(*stage, "/World", "mats").doubles.size(), 16u);

    ASSERT_EQ(world->variant_sets().size(), 1u);
    const UsdVariantSet &vs = world->variant_sets()[0];
    EXPECT_EQ(vs.name, "shading");
    ASSERT_EQ(vs.variants.size(), 2u);
    EXPECT_EQ(vs.variants[0].name, "red");
    EXPECT_EQ(find_metadatum(vs.variants[0].metadata, "doc")->value.text, "the red one");
    // The prims of a variant live in a body of their own. Nothing is selected or merged, even
    // though the prim's variants metadata names "red".
    EXPECT_NE(vs.variants[0].body->child("RedOnly"), nullptr);

    std::vector<std::string> names;
    for (const auto &ch : world->children())
        names.push_back(ch->name());
    // RedOnly is missing from this list on purpose: prims inside a variant are not children of the
    // prim that holds the variant set.
    EXPECT_EQ(names, (std::vector<std::string>{"Mesh", "Looks", "Later"}));
    EXPECT_EQ(stage->get_prim_at_path("/_class_Base")->specifier(), UsdSpecifier::Class);
    EXPECT_EQ(stage->get_prim_at_path("/Elsewhere")->specifier(), UsdSpecifier::Over);
}

TEST(UsdaReader, StringEscapes)
{
    struct Case
    {
        const char *name;
        const char *literal;
        std::string expected;
    };
    const Case cases[] = {
        {"double quotes", R"("a \"b\" c")", "a \"b\" c"},
        {"single quotes", R"('it\'s "fine"')", "it's \"fine\""},
        {"backslash", R"("C:\\path\\x")", "C:\\path\\x"},
        {"control escapes", R"("tab\tnl\ncr\r")", "tab\tnl\ncr\r"},
        {"hex and octal", R"("\x41\102\x7a")", "ABz"},
        {"utf-8 kept", "\"caf\xc3\xa9 \xe2\x9c\x93\"", "caf\xc3\xa9 \xe2\x9c\x93"},
        {"triple double", "\"\"\"one \"two\" \"\"three\n four\"\"\"", "one \"two\" \"\"three\n four"},
        {"triple single", "'''it's\n'''", "it's\n"},
        {"triple with escape", R"("""a\"""b""")", "a\"\"\"b"},
        {"empty triple", R"("""""")", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("#usda 1.0\ndef \"P\" (\n    doc = ") + c.literal + "\n)\n{\n}\n";
        const UsdStagePtr stage = read(text);
        const UsdMetadatum *doc = find_metadatum(stage->get_prim_at_path("/P")->metadata(), "doc");
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->value.text, c.expected);
    }
}

TEST(UsdaReader, TypedArraysKeepTheirNumbers)
{
    const UsdStagePtr stage = read(R"(#usda 1.0
def Mesh "M"
{
    point3f[] points = [(1e3, -2.5E-2, +3), (.5, 1., -0), (0.1, 16777217, 1e-50)]
    double3[] dpoints = [(0.1, 1e300, -1e-300)]
    int[] faceVertexCounts = [3,4 ,
        5,]
    int64[] wide = [9007199254740993, -1]
    texCoord2h[] primvars:h = [(0.5, 0.25)]
    float[] empty = []
    float[] scalars = [1, 2.5, -inf]
}
)");
    const UsdValue &p = default_of(*stage, "/M", "points");
    ASSERT_EQ(p.kind, UsdValueKind::FloatArray);
    EXPECT_EQ(p.tuple_width, 3);
    // reals are read as double, then rounded to float
    const std::vector<float> expected = {1000.0f,     -0.025f, 3.0f, 0.5f, 1.0f, -0.0f, static_cast<float>(0.1),
                                         16777216.0f, 0.0f};
    EXPECT_EQ(p.floats, expected);
    EXPECT_TRUE(std::signbit(p.floats[5]));
    const UsdValue &d = default_of(*stage, "/M", "dpoints");
    EXPECT_EQ(d.doubles, (std::vector<double>{0.1, 1e300, -1e-300}));
    EXPECT_EQ(default_of(*stage, "/M", "faceVertexCounts").ints, (std::vector<std::int32_t>{3, 4, 5}));
    EXPECT_EQ(default_of(*stage, "/M", "wide").int64s, (std::vector<std::int64_t>{9007199254740993LL, -1}));
    EXPECT_EQ(default_of(*stage, "/M", "primvars:h").floats, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(default_of(*stage, "/M", "empty").kind, UsdValueKind::FloatArray);
    EXPECT_TRUE(default_of(*stage, "/M", "empty").floats.empty());
    const auto &s = default_of(*stage, "/M", "scalars").floats;
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(std::isinf(s[2]) && s[2] < 0);
}

// Arrays in unusual layouts (comments, line breaks, odd commas, a bad element after
// many good ones) read as the plain form does or fail at the right place.
TEST(UsdaReader, ArrayLayoutsReadAlike)
{
    struct Case
    {
        const char *name;
        const char *array;
        std::vector<float> expected; // empty: an error is expected
        const char *message_part = "";
    };
    const Case cases[] = {
        {"plain", "[(1, 2, 3), (4, 5, 6)]", {1, 2, 3, 4, 5, 6}},
        {"no blanks", "[(1,2,3),(4,5,6)]", {1, 2, 3, 4, 5, 6}},
        {"line breaks and tabs", "[\n\t(1,\n 2, 3)\r\n,\n(4, 5, 6)\n]", {1, 2, 3, 4, 5, 6}},
        {"comment inside", "[(1, 2, 3), # first\n (4, 5, 6) /* second */ ]", {1, 2, 3, 4, 5, 6}},
        {"trailing comma in tuple", "[(1, 2, 3,), (4, 5, 6)]", {1, 2, 3, 4, 5, 6}},
        {"trailing comma", "[(1, 2, 3), (4, 5, 6), ]", {1, 2, 3, 4, 5, 6}},
        {"overflow to infinity", "[(1e999, -1e999, 1e-999)]", {INFINITY, -INFINITY, 0.0f}},
        {"missing comma between elements", "[(1, 2, 3) (4, 5, 6)]", {}, "expected ',' or ']'"},
        {"bad element late", "[(1, 2, 3), (4, 5, 6), (7, x, 9)]", {}, "expected a number"},
        {"double comma", "[(1, 2, 3),, (4, 5, 6)]", {}, "expected '('"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("#usda 1.0\ndef Mesh \"M\" {\n    point3f[] points = ") + c.array +
                                 "\n}\n";
        if (c.expected.empty()) {
            if (const auto what = read_error(text)) {
                EXPECT_NE(what->find(c.message_part), std::string::npos) << *what;
            }
            continue;
        }
        const UsdStagePtr stage = read(text);
        EXPECT_EQ(default_of(*stage, "/M", "points").floats, c.expected);
    }
}

// Under a comma-decimal locale (built with localedef when none is installed), where
// strtod misreads "1.5", the reader still reads the numbers.
TEST(UsdaReader, NumbersIgnoreTheLocale)
{
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const char *old_locpath = std::getenv("LOCPATH");
    const std::string saved_locpath = old_locpath ? old_locpath : "";
    bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    const QString localedef = test::find_program(QStringLiteral("localedef"));
    if (!set && !localedef.isEmpty()) {
        const QString dir = test::test_output_dir();
        const auto r = test::run_process(localedef,
                                         {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                          QStringLiteral("UTF-8"), dir + QStringLiteral("/de_DE.UTF-8")});
        if (r.started) {
            ::setenv("LOCPATH", dir.toUtf8().constData(), 1);
            set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
    }
    const double strtod_read = std::strtod("1.5", nullptr);
    UsdStagePtr stage;
    try {
        stage = read("#usda 1.0\ndef Mesh \"M\" { point3f[] points = [(1.5, 2.25, -0.125)]\n"
                     "    double d = 0.5 }\n");
    } catch (...) {
    }
    std::setlocale(LC_ALL, old.c_str());
    if (old_locpath)
        ::setenv("LOCPATH", saved_locpath.c_str(), 1);
    else
        ::unsetenv("LOCPATH");
    if (!set)
        GTEST_SKIP() << "no comma-decimal locale available (no de_DE, no localedef)";
    EXPECT_EQ(strtod_read, 1.0) << "the locale was not in effect";
    ASSERT_TRUE(stage);
    EXPECT_EQ(default_of(*stage, "/M", "points").floats, (std::vector<float>{1.5f, 2.25f, -0.125f}));
    EXPECT_EQ(default_of(*stage, "/M", "d").real, 0.5);
}

TEST(UsdaReader, MalformedInputGivesUsdErrorWithPosition)
{
    struct Case
    {
        const char *name;
        // A std::string and not a char pointer, because two cases hold zero bytes. Those give
        // their length, 12 and 22, so that the text is not cut at the first zero.
        std::string text;
        const char *message_part;
    };
    // The range cases sit just past a limit or far beyond it: 2147483648 is one more than the
    // largest 32-bit integer. Tuples must have exactly the width of the declared type, so point3f
    // rejects two numbers as well as four.
    const Case cases[] = {
        {"no header", "def \"A\" {}\n", "no #usda header"},
        {"binary crate", std::string("PXR-USDC\0\0\0\0", 12), "binary USD"},
        {"unterminated prim", "#usda 1.0\ndef \"A\" {\n  def \"B\" {\n", "missing '}'"},
        {"extra closing", "#usda 1.0\ndef \"A\" {}\n}\n", "expected a prim statement"},
        {"unbalanced list", "#usda 1.0\ndef \"A\" { int[] x = [1, 2 }\n", "expected ',' or ']'"},
        {"unbalanced tuple", "#usda 1.0\ndef \"A\" { float3 x = (1, 2 }\n", "expected ')'"},
        {"unbalanced metadata", "#usda 1.0\ndef \"A\" ( kind = \"x\"\n{ }\n", "a metadata key"},
        {"unterminated string", "#usda 1.0\ndef \"A\" { string s = \"abc\n}\n", "line break inside a string"},
        {"unterminated triple", "#usda 1.0\ndef \"A\" { string s = \"\"\"abc\n}\n", "unterminated string"},
        {"unterminated asset", "#usda 1.0\ndef \"A\" { asset a = @abc\n}\n", "unterminated asset"},
        {"unterminated comment", "#usda 1.0\n/* never closed\n", "unterminated /*"},
        {"bad prim name", "#usda 1.0\ndef \"a/b\" {}\n", "invalid prim name"},
        {"empty prim name", "#usda 1.0\ndef \"\" {}\n", "invalid prim name"},
        {"duplicate prim", "#usda 1.0\ndef \"A\" {}\ndef \"A\" {}\n", "duplicate prim"},
        {"real in int array", "#usda 1.0\ndef \"A\" { int[] x = [1, 2.5] }\n", "expected an integer"},
        {"int out of range", "#usda 1.0\ndef \"A\" { int[] x = [2147483648] }\n", "out of range"},
        {"int64 out of range", "#usda 1.0\ndef \"A\" { int64[] x = [99999999999999999999] }\n", "out of range"},
        {"short tuple", "#usda 1.0\ndef \"A\" { point3f[] p = [(1, 2)] }\n", "expected ','"},
        {"long tuple", "#usda 1.0\ndef \"A\" { point3f[] p = [(1, 2, 3, 4)] }\n", "expected ')'"},
        {"scalar for tuple", "#usda 1.0\ndef \"A\" { point3f[] p = [1, 2, 3] }\n", "expected '('"},
        {"garbage number", "#usda 1.0\ndef \"A\" { float[] p = [1.2.3] }\n", "malformed number"},
        {"unknown field", "#usda 1.0\ndef \"A\" { float x.bogus = 1 }\n", "unknown attribute field"},
        {"missing prim name", "#usda 1.0\ndef Xform {}\n", "prim name"},
        {"nul byte", std::string("#usda 1.0\ndef \"A\" {\0}\n", 22), "byte 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (const auto what = read_error(c.text)) {
            EXPECT_NE(what->find(c.message_part), std::string::npos) << *what;
            // rfind() with start position 0 can match only at the beginning, so this checks that
            // the message starts with the layer name.
            EXPECT_EQ(what->rfind("test.usda", 0), 0u) << *what;
        }
    }
}

TEST(UsdaReader, ErrorNamesLineAndColumn)
{
    try {
        (void)read("#usda 1.0\ndef \"A\"\n{\n    int[] x = [1, oops]\n}\n");
        FAIL() << "no error";
    } catch (const UsdError &e) {
        // Lines and columns count from 1. In the fourth line the bracket is at column 15, and the
        // o of oops at column 19, so the position is that of the bad token and not of the list.
        // The prefix compared is 15 characters long.
        EXPECT_EQ(std::string(e.what()).substr(0, 15), "test.usda:4:19:") << e.what();
    }
}

// Every prefix of a valid file either reads or fails with UsdError; nothing else.
TEST(UsdaReader, EveryTruncationFailsCleanly)
{
    std::string text = kAllForms;
    const std::string bad = "    def Scope \"Looks\"; over \"Later\" {}\n";
    text.replace(text.find(bad), bad.size(), "    def Scope \"Looks\" {}\n");
    int failures = 0;
    // Starts with the empty text and adds one byte at a time, so cuts fall inside strings,
    // numbers, comments and keywords too. Another exception type is not caught and fails the test.
    for (std::size_t n = 0; n < text.size(); ++n) {
        try {
            (void)read(text.substr(0, n));
        } catch (const UsdError &) {
            ++failures;
        }
    }
    // Some prefixes are complete files, such as one that ends between two root prims, so not all
    // of them can fail. Requiring more than half guards against a reader that quietly accepts
    // unfinished input.
    EXPECT_GT(failures, static_cast<int>(text.size()) / 2);
    EXPECT_NO_THROW((void)read(text));
}

TEST(UsdaReader, DepthLimitStopsDeepNesting)
{
    struct Case
    {
        const char *name;
        std::string text;
    };
    // Most of these texts are also unfinished, but the depth error must come first, while the
    // reader is still going down. Without a limit, recursion this deep could exhaust the stack,
    // which no catch can handle.
    std::string prims = "#usda 1.0\n";
    for (int i = 0; i < 5000; ++i)
        prims += "def \"P\" {\n";
    std::string lists = "#usda 1.0\ndef \"A\" { custom token[] x = ";
    lists += std::string(200000, '[');
    std::string dicts = "#usda 1.0\n( customLayerData = {";
    for (int i = 0; i < 100000; ++i)
        dicts += " dictionary d = {";
    std::string tuples = "#usda 1.0\ndef \"A\" ( doc = " + std::string(100000, '(') + ")\n{}\n";
    std::string variants = "#usda 1.0\ndef \"A\" {\n";
    for (int i = 0; i < 3000; ++i)
        variants += "variantSet \"v\" = { \"a\" {\n";
    // Spline content must count its braces too, even though it is not an array, tuple or
    // dictionary.
    std::string spline = "#usda 1.0\ndef \"A\" { float x.spline = " + std::string(100000, '{');
    const Case cases[] = {{"prims", prims},   {"lists", lists},       {"dictionaries", dicts},
                          {"tuples", tuples}, {"variants", variants}, {"spline", spline}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (const auto what = read_error(c.text)) {
            EXPECT_NE(what->find("nesting deeper than 128 levels"), std::string::npos) << *what;
        }
    }
    // The other side of the limit: 100 levels are below 128 and must read. The prims can share the
    // name P because names have to differ among siblings only, and here each parent has one child.
    std::string ok = "#usda 1.0\n";
    for (int i = 0; i < 100; ++i)
        ok += "def \"P\" {\n";
    ok += std::string(100, '}');
    const UsdStagePtr stage = read(ok);
    EXPECT_EQ(stage->traverse().size(), 100u);
}

TEST(UsdaReader, CapsBeforeLargeAllocations)
{
    UsdaReadOptions small;
    small.max_array_elements = 1000;
    small.max_generic_values = 1000;
    small.max_file_bytes = 1u << 20;
    std::string points = "#usda 1.0\ndef Mesh \"M\" { point3f[] points = [";
    for (int i = 0; i < 1001; ++i)
        points += "(1, 2, 3), ";
    points += "] }\n";
    std::string tokens = "#usda 1.0\ndef \"M\" { token[] t = [";
    for (int i = 0; i < 1001; ++i)
        tokens += "\"a\", ";
    tokens += "] }\n";
    struct Case
    {
        const char *name;
        std::string text;
        const char *message_part;
    };
    const Case cases[] = {
        {"typed array", points, "array longer than 1000 elements"},
        {"untyped list", tokens, "more than 1000 untyped values"},
        {"file size", "#usda 1.0\n" + std::string(2u << 20, ' '), "file too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (const auto what = read_error(c.text, small)) {
            EXPECT_NE(what->find(c.message_part), std::string::npos) << *what;
        }
    }
    // an array that claims to continue past the end of the file
    EXPECT_THROW((void)read("#usda 1.0\ndef Mesh \"M\" { int[] faceVertexIndices = [1, 2, 3,"), UsdError);
}

} // namespace
} // namespace zentile
