#include "ui/main_window/debug_log.h"

#include "core/util/log.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentile {
namespace {

using std::chrono::system_clock;

using test::local_time;

// Captures console lines for the lifetime of the object.
struct LogCapture
{
    LogCapture()
    {
        set_log_sink([this](const std::string &line) { lines.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    std::vector<std::string> lines;
};

TEST(DebugTimestamp, MicrosecondsShownUnlessZero)
{
    struct Case
    {
        long long us;
        const char *expected;
    };
    const Case cases[] = {
        {0, "2026-03-04 05:06:07"},
        {5, "2026-03-04 05:06:07.000005"},
        {123456, "2026-03-04 05:06:07.123456"},
        {999999, "2026-03-04 05:06:07.999999"},
        {1000000, "2026-03-04 05:06:08"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(debug_timestamp(local_time(2026, 3, 4, 5, 6, 7, c.us)), c.expected);
    }
}

TEST(DebugTimestamp, PadsEveryField)
{
    EXPECT_EQ(debug_timestamp(local_time(2027, 1, 2, 0, 0, 9, 10)), "2027-01-02 00:00:09.000010");
    EXPECT_EQ(debug_timestamp(local_time(2026, 12, 31, 23, 59, 59, 0)), "2026-12-31 23:59:59");
}

TEST(AppendDebugLog, AppendsOneUtf8LinePerCall)
{
    const QString path = test::test_output_dir() + QStringLiteral("/debug.log");
    ASSERT_TRUE(append_debug_log(path, local_time(2026, 3, 4, 5, 6, 7, 0), "first"));
    ASSERT_TRUE(append_debug_log(path, local_time(2026, 3, 4, 5, 6, 7, 42), "⚡ FAST BATCH RENDER: Métal"));
    const QByteArray expected = "2026-03-04 05:06:07: first\n"
                                "2026-03-04 05:06:07.000042: \xe2\x9a\xa1 FAST BATCH RENDER: "
                                "M\xc3\xa9tal\n";
    EXPECT_EQ(test::read_file(path), expected);
}

TEST(AppendDebugLog, KeepsWhatTheFileHeld)
{
    const QString path = test::test_output_dir() + QStringLiteral("/debug.log");
    test::write_file(path, "older line\n");
    ASSERT_TRUE(append_debug_log(path, local_time(2026, 3, 4, 5, 6, 7, 0), "new"));
    EXPECT_EQ(test::read_file(path), QByteArray("older line\n2026-03-04 05:06:07: new\n"));
}

TEST(AppendDebugLog, FailureIsPrintedAndSwallowed)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"path is a folder", dir},
        {"folder missing", dir + QStringLiteral("/missing/debug.log")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_FALSE(append_debug_log(c.path, system_clock::now(), "lost"));
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0].rfind("Logging failed: ", 0), 0u) << capture.lines[0];
        EXPECT_GT(capture.lines[0].size(), std::string("Logging failed: ").size());
    }
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/missing")));
}

} // namespace
} // namespace zentile
