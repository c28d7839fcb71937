#pragma once
// Local date and time as text, the one form the program writes timestamps in.

#include <chrono>
#include <string>

namespace zentile {

// t in local time as "YYYY-MM-DD<sep>HH:MM:SS", followed by ".ffffff" when its
// microseconds are not 0 (Python's datetime.isoformat). Times before 1970 keep a
// positive fraction of their second. Locale-free. Any thread.
[[nodiscard]] std::string local_timestamp(std::chrono::system_clock::time_point t, char sep = 'T');

} // namespace zentile
