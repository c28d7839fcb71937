#include "core/util/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace zentile {

namespace {

std::string_view trim_blanks(std::string_view s)
{
    auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// One leading "+" is accepted, but not "+-" or "++".
bool strip_plus(std::string_view &s)
{
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '-' || s.front() == '+'))
            return false;
    }
    return true;
}

template <typename T>
std::optional<T> parse_whole(std::string_view text)
{
    text = trim_blanks(text);
    if (!strip_plus(text) || text.empty())
        return std::nullopt;
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

template <typename T>
std::size_t parse_prefix(std::string_view text, T &out)
{
    std::size_t skipped = 0;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        skipped = 1;
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return 0;
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return 0;
    out = value;
    return skipped + static_cast<std::size_t>(ptr - text.data());
}

} // namespace

std::string repr_double(double x)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    // sci: [-]d[.ddd]e(+|-)XX
    const bool negative = sci[0] == '-';
    const std::size_t epos = sci.find('e');
    std::string mantissa = sci.substr(negative ? 1 : 0, epos - (negative ? 1 : 0));
    const int exponent = std::stoi(sci.substr(epos + 1));
    std::string digits;
    for (char c : mantissa)
        if (c != '.')
            digits += c;

    std::string out = negative ? "-" : "";
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char ebuf[16];
        const int ae = exponent < 0 ? -exponent : exponent;
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exponent < 0 ? '-' : '+', ae);
        out += ebuf;
        return out;
    }
    if (exponent >= 0) {
        const std::size_t int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    } else {
        out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

namespace {

// x * 10^decimals rounded to an integer, exactly, when it fits below 2^64 and is
// no exact tie; false otherwise.
bool scaled_fixed(double x, int decimals, uint64_t &scaled)
{
    using u128 = unsigned __int128;
    static constexpr uint64_t pow10[10] = {1ull,      10ull,      100ull,      1000ull,      10000ull,
                                           100000ull, 1000000ull, 10000000ull, 100000000ull, 1000000000ull};
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int exp_bits = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    if (exp_bits == 0x7ff)
        return false;
    const uint64_t m = exp_bits == 0 ? frac : (frac | (uint64_t(1) << 52));
    const int q = exp_bits == 0 ? -1074 : exp_bits - 1075;
    const u128 num = u128(m) * pow10[decimals]; // below 2^83
    u128 whole = 0;
    if (q >= 0) {
        if (q > 40)
            return false;
        whole = num << q;
    } else if (-q >= 90) {
        whole = 0; // below a half: rounds to zero
    } else {
        const int sh = -q;
        whole = num >> sh;
        const u128 rem = num & ((u128(1) << sh) - 1);
        const u128 half = u128(1) << (sh - 1);
        if (rem == half)
            return false; // an exact tie: the standard rule decides
        if (rem > half)
            ++whole;
    }
    if (whole >> 64)
        return false;
    scaled = static_cast<uint64_t>(whole);
    return true;
}

void append_fixed_standard(std::string &out, double x, int decimals)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        out += repr_double(x);
    else
        out.append(buf, res.ptr);
}

} // namespace

char *write_fixed(char *out, double x, int decimals)
{
    const auto put = [&](std::string_view text) {
        for (const char c : text)
            *out++ = c;
        return out;
    };
    if (std::isnan(x))
        return put("nan");
    if (std::isinf(x))
        return put(x > 0 ? "inf" : "-inf");
    uint64_t scaled = 0;
    if (!scaled_fixed(x, decimals, scaled))
        return std::to_chars(out, out + fixed_text_capacity, x, std::chars_format::fixed, decimals).ptr;
    char buf[32];
    char *end = buf + sizeof buf;
    char *p = end;
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    if (decimals > 0)
        *--p = '.';
    do {
        *--p = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (std::signbit(x))
        *--p = '-';
    return put(std::string_view(p, static_cast<std::size_t>(end - p)));
}

void append_fixed(std::string &out, double x, int decimals)
{
    if (decimals >= 0 && decimals <= 9) {
        char buf[fixed_text_capacity];
        out.append(buf, write_fixed(buf, x, decimals));
        return;
    }
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    append_fixed_standard(out, x, decimals);
}

std::string format_fixed(double x, int decimals)
{
    std::string out;
    append_fixed(out, x, decimals);
    return out;
}

std::string format_general(double x, int precision)
{
    if (std::isnan(x))
        return "nan";
    if (std::isinf(x))
        return x > 0 ? "inf" : "-inf";
    char buf[128];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
    return std::string(buf, res.ptr);
}

double py_round(double x, int n)
{
    if (!std::isfinite(x) || x == 0.0)
        return x;
    if (n < 0) {
        const double p = std::pow(10.0, -n);
        return std::nearbyint(x / p) * p;
    }
    if (n > 323)
        return x;
    const std::string s = format_fixed(x, n);
    double out = x;
    std::from_chars(s.data(), s.data() + s.size(), out);
    return out;
}

long long py_round_int(double x)
{
    return static_cast<long long>(std::nearbyint(x));
}

long long py_int(double x)
{
    return static_cast<long long>(std::trunc(x));
}

long long py_floordiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

long long py_mod(long long a, long long b)
{
    long long r = a % b;
    if (r != 0 && ((r < 0) != (b < 0)))
        r += b;
    return r;
}

double py_floordiv(double a, double b)
{
    // Python computes floor((a - fmod(a, b)) / b) with sign fix-ups.
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0 && ((b < 0) != (mod < 0)))
        div -= 1.0;
    if (div == 0.0)
        return std::copysign(0.0, a / b);
    double floordiv = std::floor(div);
    if (div - floordiv > 0.5)
        floordiv += 1.0;
    return floordiv;
}

double py_mod(double a, double b)
{
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0))
            mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

std::optional<double> parse_double(std::string_view text)
{
    return parse_whole<double>(text);
}
std::optional<float> parse_float(std::string_view text)
{
    return parse_whole<float>(text);
}
std::optional<long long> parse_int(std::string_view text)
{
    return parse_whole<long long>(text);
}

std::size_t parse_double_prefix(std::string_view text, double &out)
{
    return parse_prefix(text, out);
}
std::size_t parse_float_prefix(std::string_view text, float &out)
{
    return parse_prefix(text, out);
}

} // namespace zentile
