#pragma once
// Locale-free number formatting and parsing with Python's semantics where the
// program's texts follow them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentile {

// Python repr(float): shortest round-trip digits, always a fractional part or
// exponent ("1.0", "0.25", "1e-05", "1e+16"); "nan", "inf", "-inf".
[[nodiscard]] std::string repr_double(double x);

// "%.<decimals>f", correctly rounded from the exact value (exact ties to even).
[[nodiscard]] std::string format_fixed(double x, int decimals);
// The same text appended to out; for up to 9 decimals and the usual magnitudes it
// is made in integers, with no allocation beyond out's own growth.
void append_fixed(std::string &out, double x, int decimals);
// Room for the longest text of write_fixed (a sign, 309 integer digits, the point
// and 9 decimals).
inline constexpr std::size_t fixed_text_capacity = 328;
// The same text for 0 to 9 decimals written at out, which has room for
// fixed_text_capacity characters; returns one past the last one written.
char *write_fixed(char *out, double x, int decimals);

// "%.<precision>g" as C prints it (trailing zeros removed, exponent of at least two digits).
[[nodiscard]] std::string format_general(double x, int precision = 6);

// Python round(x, n): correctly rounded, exact ties to even.
[[nodiscard]] double py_round(double x, int n);
// Python round(x) to an integer (ties to even).
[[nodiscard]] long long py_round_int(double x);

// Python int(x): truncation toward zero.
[[nodiscard]] long long py_int(double x);

// Python // and % on integers and on reals (floor division, floor modulo).
[[nodiscard]] long long py_floordiv(long long a, long long b);
[[nodiscard]] long long py_mod(long long a, long long b);
[[nodiscard]] double py_floordiv(double a, double b);
[[nodiscard]] double py_mod(double a, double b);

// Locale-free parsing of the whole text (surrounding blanks allowed, one leading
// "+" accepted). No value when the text is not a number.
[[nodiscard]] std::optional<double> parse_double(std::string_view text);
[[nodiscard]] std::optional<float> parse_float(std::string_view text);
[[nodiscard]] std::optional<long long> parse_int(std::string_view text);

// Parses a number at the start of text (no leading blanks skipped), like from_chars
// but accepting one leading "+". Returns the number of characters used, 0 when none.
std::size_t parse_double_prefix(std::string_view text, double &out);
std::size_t parse_float_prefix(std::string_view text, float &out);

} // namespace zentile
