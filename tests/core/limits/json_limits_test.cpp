// The bounds every JSON file read from outside goes through, and the writer and
// teardown that never recurse.

#include "core/manifest/bridge_manifest.h"
#include "core/manifest/clip_link.h"
#include "core/project/session_file.h"
#include "core/util/json_writer.h"

#include "../../support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>

using namespace zentile;
using namespace zentile::test;

namespace {

std::string nested(int levels)
{
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

// A value nested `levels` deep, built without recursion.
Json deep_value(int levels)
{
    Json root = Json::array();
    Json *at = &root;
    for (int i = 1; i < levels; ++i) {
        at->push_back(Json::array());
        at = &at->back();
    }
    return root;
}

TEST(JsonLimits, TextsBeyondTheLimitsAreRefusedBeforeParsing)
{
    struct Case
    {
        const char *name;
        std::string text;
        const char *says; // "" when it parses
    };
    std::string dense = "[0";
    for (int i = 0; i < 5'000'000; ++i)
        dense += ",0";
    dense += "]";
    const Case cases[] = {
        {"256 levels", nested(256), ""},
        {"257 levels", nested(257), "nests deeper than 256 levels"},
        {"brackets inside a text do not count", "[\"" + nested(1000) + "\\\"[[[\"]", ""},
        {"an object 300 deep",
         [] {
             std::string s;
             for (int i = 0; i < 300; ++i)
                 s += "{\"a\":";
             s += "1";
             s += std::string(300, '}');
             return s;
         }(),
         "nests deeper than 256 levels"},
        {"10 MB of small numbers", dense, "of memory to read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        JsonLimits limits;
        limits.memory_allowance = 16 * 1024 * 1024;
        try {
            const Json v = parse_json_bounded(c.text, limits, "t.json");
            EXPECT_STREQ(c.says, "") << "parsed";
        } catch (const JsonLimitError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("t.json"), std::string::npos);
            EXPECT_STRNE(c.says, "") << e.what();
        }
    }
}

TEST(JsonLimits, FilesLargerThanTheirCapAreNotRead)
{
    const QString path = write_file(test_output_dir() + QStringLiteral("/big.json"),
                                    QByteArray(2 * 1024 * 1024, ' ') + "[]");
    JsonLimits limits;
    limits.max_bytes = 1024 * 1024;
    try {
        (void)read_json_file(path, limits);
        ADD_FAILURE() << "read";
    } catch (const JsonLimitError &e) {
        EXPECT_NE(std::string(e.what()).find("is larger than 1 MB"), std::string::npos) << e.what();
    }
}

TEST(JsonLimits, DeepValuesAreWrittenAndReleasedWithoutRecursion)
{
    Json v = deep_value(200000);
    EXPECT_EQ(json_depth(v), 200000);
    const std::string one_line = json_dumps(v, JsonFormat{-1, true});
    EXPECT_EQ(one_line, nested(200000));
    release_json(v);
    EXPECT_TRUE(v.is_array());
    EXPECT_TRUE(v.empty());

    // what the session reader would refuse is not saved
    Json session = Json{{"version", "1.0"}, {"assets", Json::array({Json{{"deep", deep_value(300)}}})}};
    const QString path = test_output_dir() + QStringLiteral("/deep.ztsession");
    try {
        write_session_file(path, session);
        ADD_FAILURE() << "saved";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("nests deeper than 256 levels"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(JsonLimits, ManifestsAndTheRecentListAreBounded)
{
    const QString dir = test_output_dir();
    const QString manifest = write_file(dir + QStringLiteral("/m_Zentile/manifest.json"),
                                        QByteArray::fromStdString("{\"tree\": " + nested(100000) + "}"));
    try {
        const BridgeManifest m(manifest);
        ADD_FAILURE() << "read";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("nests deeper than 256 levels"), std::string::npos) << e.what();
    }
    // groups inside groups as deep as the bound allows are collected without recursion
    std::string tree = "{\"type\": \"raster\"}";
    for (int i = 0; i < 120; ++i)
        tree = "{\"type\": \"group\", \"clipped\": true, \"bounds\": [0, 100, 50, 50], \"children\": [" + tree +
               "]}";
    const QString ok = write_file(dir + QStringLiteral("/ok_Zentile/manifest.json"),
                                  QByteArray::fromStdString(
                                      "{\"tree\": [{\"type\": \"layer\", \"children\": [" + tree + "]}]}"));
    EXPECT_EQ(collect_clipped_rasters(BridgeManifest(ok), 200, 100).size(), 1u);
}

} // namespace
