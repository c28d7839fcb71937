#pragma once
// Console lines with a subsystem tag ("[PBR_v2]", "EXTRACTOR:", ...). Tests capture them.

#include <functional>
#include <string>
#include <exception>
#include <string_view>
#include <vector>

namespace zentile {

// Prints "<tag> <text>" (or just text when tag is empty) as one line on stdout.
// Thread-safe. When a sink is installed the line goes to the sink instead.
void log_line(std::string_view tag, std::string_view text);

// The exception's type as the code names it ("zentile::Error"), not the compiler's
// encoded form.
[[nodiscard]] std::string exception_type_name(const std::exception &e);

// The failure's trace, as far as C++ keeps one: a "Traceback" line, then per level
// "  <exception type>: <text>", outermost first, following exceptions nested with
// std::throw_with_nested.
[[nodiscard]] std::vector<std::string> failure_trace(const std::exception &e);

// log_line(tag, text), then the lines of failure_trace(e).
void log_failure(std::string_view tag, std::string_view text, const std::exception &e);

// Installs a sink receiving every full line (tests); an empty function restores stdout.
void set_log_sink(std::function<void(const std::string &line)> sink);

} // namespace zentile
