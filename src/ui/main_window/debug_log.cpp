#include "ui/main_window/debug_log.h"

#include "core/util/log.h"
#include "core/util/text.h"

#include <QFile>

#include <charconv>
#include <ctime>
#include <exception>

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

std::string debug_timestamp(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // floor, so times before 1970 still split into a whole second and a positive fraction
    const auto secs = floor<seconds>(when);
    const auto micros = duration_cast<microseconds>(when - secs).count();
    const std::time_t t = system_clock::to_time_t(secs);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    std::string out;
    out.reserve(26);
    append_padded(out, tm.tm_year + 1900LL, 4);
    out += '-';
    append_padded(out, tm.tm_mon + 1, 2);
    out += '-';
    append_padded(out, tm.tm_mday, 2);
    out += ' ';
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

bool append_debug_log(const QString &path, std::chrono::system_clock::time_point when,
                      std::string_view message) noexcept
{
    try {
        std::string line = debug_timestamp(when);
        line += ": ";
        line += message;
        line += '\n';
        QFile f(path);
        // Text mode gives the platform's line break; the bytes are always UTF-8.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            log_line({}, "Logging failed: " + u8(f.errorString()));
            return false;
        }
        const auto size = static_cast<qint64>(line.size());
        if (f.write(line.data(), size) != size || !f.flush()) {
            log_line({}, "Logging failed: " + u8(f.errorString()));
            return false;
        }
        f.close();
        return true;
    } catch (const std::exception &e) {
        try {
            log_line({}, std::string("Logging failed: ") + e.what());
        } catch (...) {
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace zentile
