#pragma once
// debug.log: one line per message, "<local date and time>: <message>", UTF-8.

#include <QString>

#include <chrono>
#include <string>
#include <string_view>

namespace zentile {

// Local date and time as "YYYY-MM-DD HH:MM:SS.ffffff"; the fraction and its point are
// left out when the microseconds are exactly zero.
[[nodiscard]] std::string debug_timestamp(std::chrono::system_clock::time_point when);

// Appends "<timestamp>: <message>" and a line break to the file at `path`, opening and
// closing it for this one line. Never throws: a failure prints
// "Logging failed: <reason>" on the console and returns false.
bool append_debug_log(const QString &path, std::chrono::system_clock::time_point when,
                      std::string_view message) noexcept;

} // namespace zentile
