#include "ui/main_window/debug_log.h"

#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/timestamp.h"

#include <QFile>

#include <exception>

namespace zentile {

std::string debug_timestamp(std::chrono::system_clock::time_point when)
{
    return local_timestamp(when, ' ');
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
