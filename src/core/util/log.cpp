#include "core/util/log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace zentile {

namespace {
std::mutex &log_mutex()
{
    static std::mutex m;
    return m;
}
std::function<void(const std::string &)> &log_sink()
{
    static std::function<void(const std::string &)> sink;
    return sink;
}
} // namespace

void log_line(std::string_view tag, std::string_view text)
{
    std::string line;
    line.reserve(tag.size() + text.size() + 1);
    if (!tag.empty()) {
        line.append(tag);
        line.push_back(' ');
    }
    line.append(text);
    std::lock_guard lock(log_mutex());
    if (log_sink()) {
        log_sink()(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string exception_type_name(const std::exception &e)
{
    const char *raw = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(raw);
}

namespace {

void add_levels(const std::exception &e, std::vector<std::string> &lines, int depth)
{
    lines.push_back("  " + exception_type_name(e) + ": " + e.what());
    if (depth >= 32)
        return;
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception &inner) {
        add_levels(inner, lines, depth + 1);
    } catch (...) {
        lines.emplace_back("  unknown failure");
    }
}

} // namespace

std::vector<std::string> failure_trace(const std::exception &e)
{
    std::vector<std::string> lines{"Traceback (innermost last):"};
    add_levels(e, lines, 0);
    return lines;
}

void log_failure(std::string_view tag, std::string_view text, const std::exception &e)
{
    log_line(tag, text);
    for (const std::string &line : failure_trace(e))
        log_line("", line);
}

void set_log_sink(std::function<void(const std::string &line)> sink)
{
    std::lock_guard lock(log_mutex());
    log_sink() = std::move(sink);
}

} // namespace zentile
