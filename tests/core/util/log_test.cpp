#include "core/util/log.h"

#include "core/manifest/bridge_manifest.h"
#include "core/util/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace zentile;

namespace {

struct Capture
{
    std::vector<std::string> lines;
    Capture()
    {
        set_log_sink([this](const std::string &line) { lines.push_back(line); });
    }
    ~Capture() { set_log_sink({}); }
};

} // namespace

TEST(LogFailure, TheLineIsFollowedByTheTrace)
{
    Capture log;
    try {
        try {
            (void)BridgeManifest(QStringLiteral("/nonexistent/Box_Zentile/manifest.json"));
        } catch (const std::exception &) {
            std::throw_with_nested(std::runtime_error("bounds of the wrong form"));
        }
    } catch (const std::exception &e) {
        log_failure("[Bridge]", std::string("Failed to apply clip corrections: ") + e.what(), e);
    }
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "[Bridge] Failed to apply clip corrections: bounds of the wrong form");
    EXPECT_EQ(log.lines[1], "Traceback (innermost last):");
    EXPECT_NE(log.lines[2].find("runtime_error"), std::string::npos) << log.lines[2];
    EXPECT_NE(log.lines[2].find(": bounds of the wrong form"), std::string::npos) << log.lines[2];
    EXPECT_EQ(log.lines[3].rfind("  zentile::Error: ", 0), 0u) << log.lines[3];
    EXPECT_NE(log.lines[3].find("manifest.json"), std::string::npos) << log.lines[3];
}
