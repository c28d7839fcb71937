#include "core/util/log.h"

#include <cstdio>
#include <mutex>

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

void set_log_sink(std::function<void(const std::string &line)> sink)
{
    std::lock_guard lock(log_mutex());
    log_sink() = std::move(sink);
}

} // namespace zentile
