#pragma once
// Helpers shared by the test suites: output folders, shared fixtures, processes.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zentile::test {

// A fresh, empty folder for the running test under the build tree.
[[nodiscard]] QString test_output_dir();
// The running test's folder, made (emptied) by its first call in each test and kept for the rest.
[[nodiscard]] const QString &current_test_dir();

// The path of a file in ../shared/fixtures, or no value when that folder is absent.
[[nodiscard]] std::optional<QString> shared_fixture(const QString &relative);

// Writes bytes to a file, creating its folder. Returns the path.
QString write_file(const QString &path, const QByteArray &bytes);
[[nodiscard]] QByteArray read_file(const QString &path);
// The same as a std::string.
[[nodiscard]] std::string read_text(const QString &path);
// text with each "\n" replaced by the platform's line separator, as the text writers end lines.
[[nodiscard]] std::string platform_text(const std::string &text);

// A local date and time plus microseconds, as the clock would give it.
[[nodiscard]] std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s,
                                                               long long us);

struct ProcessResult
{
    bool started = false;
    int exit_code = -1;
    QString out;
    QString err;
};
// Runs a program with an argument list (no shell) and waits up to timeout_ms;
// extra_env holds "NAME=value" entries set on top of the current environment.
ProcessResult run_process(const QString &program, const QStringList &args, int timeout_ms = 600000,
                          const QString &work_dir = {}, const QStringList &extra_env = {});
// The full path of a program on PATH, or empty.
[[nodiscard]] QString find_program(const QString &name);

// Captures the console lines (log_line) while it lives.
struct LogLines
{
    LogLines();
    ~LogLines();
    LogLines(const LogLines &) = delete;
    LogLines &operator=(const LogLines &) = delete;
    // True when a captured line contains text.
    [[nodiscard]] bool has(const std::string &text) const;
    std::vector<std::string> lines;
};

} // namespace zentile::test

// Skips the test, saying so, when a file of ../shared/fixtures is absent.
#define ZT_SHARED_FIXTURE(var, rel)                                                    \
    const auto var##_opt = ::zentile::test::shared_fixture(QStringLiteral(rel));       \
    if (!var##_opt)                                                                    \
        GTEST_SKIP() << "shared fixture absent (../shared/fixtures/" rel "), skipped"; \
    const QString var = *var##_opt
