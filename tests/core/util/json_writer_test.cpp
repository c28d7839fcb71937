#include "core/util/json_writer.h"

#include "../../support/test_support.h"

#include <QFile>

#include "core/util/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zentile::Json;
using zentile::JsonFormat;

namespace {

Json sample()
{
    Json v = Json::object();
    v["name"] = "Bottle \xF0\x9F\x8D\xBE";
    v["\xC3\xA9"] = Json::array({1.0, 0.25, 1e-05, 1e+16, 0.6872329711914062, 1e15, -0.0, 5, true, nullptr});
    v["empty"] = Json::object();
    v["list"] = Json::array();
    v["q"] = "a\"b\\c\n\t\x01\x7f";
    return v;
}

} // namespace

// Expected texts are Python's json.dumps of the same value.
TEST(JsonWriter, MatchesPythonLayouts)
{
    struct Case
    {
        const char *name;
        JsonFormat fmt;
        const char *expected;
    };
    const Case cases[] = {
        {"indent 2 ascii",
         {2, true},
         "{\n  \"name\": \"Bottle \\ud83c\\udf7e\",\n  \"\\u00e9\": [\n    1.0,\n    0.25,\n    1e-05,\n"
         "    1e+16,\n    0.6872329711914062,\n    1000000000000000.0,\n    -0.0,\n    5,\n    true,\n"
         "    null\n  ],\n  \"empty\": {},\n  \"list\": [],\n  \"q\": \"a\\\"b\\\\c\\n\\t\\u0001\\u007f\"\n}"},
        {"indent 4 ascii",
         {4, true},
         "{\n    \"name\": \"Bottle \\ud83c\\udf7e\",\n    \"\\u00e9\": [\n        1.0,\n        0.25,\n"
         "        1e-05,\n        1e+16,\n        0.6872329711914062,\n        1000000000000000.0,\n"
         "        -0.0,\n        5,\n        true,\n        null\n    ],\n    \"empty\": {},\n"
         "    \"list\": [],\n    \"q\": \"a\\\"b\\\\c\\n\\t\\u0001\\u007f\"\n}"},
        {"indent 2 non-ascii kept",
         {2, false},
         "{\n  \"name\": \"Bottle \xF0\x9F\x8D\xBE\",\n  \"\xC3\xA9\": [\n    1.0,\n    0.25,\n    1e-05,\n"
         "    1e+16,\n    0.6872329711914062,\n    1000000000000000.0,\n    -0.0,\n    5,\n    true,\n"
         "    null\n  ],\n  \"empty\": {},\n  \"list\": [],\n  \"q\": \"a\\\"b\\\\c\\n\\t\\u0001\x7f\"\n}"},
        {"one line",
         {-1, true},
         "{\"name\": \"Bottle \\ud83c\\udf7e\", \"\\u00e9\": [1.0, 0.25, 1e-05, 1e+16, 0.6872329711914062, "
         "1000000000000000.0, -0.0, 5, true, null], \"empty\": {}, \"list\": [], "
         "\"q\": \"a\\\"b\\\\c\\n\\t\\u0001\\u007f\"}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zentile::json_dumps(sample(), c.fmt), c.expected);
    }
}

TEST(JsonWriter, KeyOrderIsInsertionOrder)
{
    Json v = Json::object();
    v["zeta"] = 1;
    v["alpha"] = 2;
    v["mid"] = 3;
    EXPECT_EQ(zentile::json_dumps(v, {-1, true}), "{\"zeta\": 1, \"alpha\": 2, \"mid\": 3}");
}

TEST(JsonWriter, NonFiniteRealsAsPython)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(zentile::json_dumps(Json::array({std::nan(""), inf, -inf}), {-1, true}),
              "[NaN, Infinity, -Infinity]");
}

TEST(JsonWriter, FileWrittenWholeWithOrWithoutFinalBreak)
{
    const QString dir = zentile::test::test_output_dir();
    const QString path = dir + QStringLiteral("/a.json");
    Json v = {{"k", 1.5}};
    ASSERT_TRUE(zentile::write_json_file(path, v, {4, true}, false));
    EXPECT_EQ(zentile::test::read_file(path), QByteArray("{\n    \"k\": 1.5\n}"));
    ASSERT_TRUE(zentile::write_json_file(path, v, {2, true}, true));
    EXPECT_EQ(zentile::test::read_file(path), QByteArray("{\n  \"k\": 1.5\n}\n"));
    EXPECT_EQ(zentile::read_json_file(path), v);

    // A folder that does not exist: refused, and nothing is left behind.
    QString error;
    EXPECT_FALSE(zentile::write_json_file(dir + QStringLiteral("/missing/b.json"), v, {}, false, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(JsonWriter, ReadingBadFilesThrowsNamingTheFile)
{
    const QString dir = zentile::test::test_output_dir();
    const QString bad = zentile::test::write_file(dir + QStringLiteral("/bad.json"), "{\"a\": [1,");
    try {
        (void)zentile::read_json_file(bad);
        FAIL() << "no exception";
    } catch (const zentile::Error &e) {
        EXPECT_NE(std::string(e.what()).find("bad.json"), std::string::npos);
    }
    EXPECT_THROW((void)zentile::read_json_file(dir + QStringLiteral("/none.json")), zentile::Error);
}

TEST(JsonText, IdsAsPythonPrintsThem)
{
    struct Case
    {
        Json value;
        const char *text;
    };
    const Case cases[] = {
        {Json("elem_3"), "elem_3"}, {Json(3), "3"},          {Json(-7), "-7"},
        {Json(3.0), "3.0"},         {Json(0.1), "0.1"},      {Json(1e16), "1e+16"},
        {Json(true), "True"},       {Json(nullptr), "None"}, {Json::array({1, 2}), "[1, 2]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(zentile::json_text(c.value), c.text);
    }
}
