#include "core/util/timestamp.h"

#include <charconv>
#include <ctime>

namespace zentile {

namespace {

// Zero-padded decimal, locale-free.
void append_padded(std::string &out, long long value, int width)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const auto len = static_cast<int>(res.ptr - buf);
    if (len < width)
        out.append(static_cast<size_t>(width - len), '0');
    out.append(buf, res.ptr);
}

} // namespace

std::string local_timestamp(std::chrono::system_clock::time_point t, char sep)
{
    using namespace std::chrono;
    // floor, so times before 1970 still split into a whole second and a positive fraction
    const auto secs = floor<seconds>(t);
    const auto micros = duration_cast<microseconds>(t - secs).count();
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    std::string out;
    out.reserve(26);
    append_padded(out, tm.tm_year + 1900LL, 4);
    out += '-';
    append_padded(out, tm.tm_mon + 1, 2);
    out += '-';
    append_padded(out, tm.tm_mday, 2);
    out += sep;
    append_padded(out, tm.tm_hour, 2);
    out += ':';
    append_padded(out, tm.tm_min, 2);
    out += ':';
    append_padded(out, tm.tm_sec, 2);
    if (micros != 0) {
        out += '.';
        append_padded(out, micros, 6);
    }
    return out;
}

} // namespace zentile
