#pragma once
// Console lines with a subsystem tag ("[PBR_v2]", "EXTRACTOR:", ...). Tests capture them.

#include <functional>
#include <string>
#include <string_view>

namespace zentile {

// Prints "<tag> <text>" (or just text when tag is empty) as one line on stdout.
// Thread-safe. When a sink is installed the line goes to the sink instead.
void log_line(std::string_view tag, std::string_view text);

// Installs a sink receiving every full line (tests); an empty function restores stdout.
void set_log_sink(std::function<void(const std::string &line)> sink);

} // namespace zentile
