#pragma once
// The text of a float as std::to_chars(double(v), general, 6) gives it (printf's
// "%g"), without that formatter's cost: the usual range is rounded exactly in
// 128-bit integers; infinities, NaNs, extreme exponents and exact ties take the
// standard formatter.

#include <charconv>
#include <cstdint>
#include <cstring>

namespace nodrix {

// The longest text: "-1.17549e-38".
inline constexpr int general6_capacity = 16;

inline char *format_general6_slow(char *out, float v)
{
    return std::to_chars(out, out + general6_capacity, static_cast<double>(v), std::chars_format::general, 6)
        .ptr;
}

// Writes at most general6_capacity characters at out; returns one past the last.
inline char *format_general6(char *out, float v)
{
    using u128 = unsigned __int128;
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const bool negative = (bits >> 31) != 0;
    const uint32_t exp_bits = (bits >> 23) & 0xffu;
    const uint32_t frac = bits & 0x7fffffu;
    if (exp_bits == 0xffu)
        return format_general6_slow(out, v);
    if (exp_bits == 0 && frac == 0) {
        if (negative)
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    const uint64_t m = exp_bits == 0 ? frac : (frac | 0x800000u);
    const int q = exp_bits == 0 ? -149 : static_cast<int>(exp_bits) - 150;
    const int e2 = q + 63 - __builtin_clzll(m); // floor(log2 |v|)
    int p = (e2 * 78913) >> 18;                 // floor(e2 * log10 2): the exponent or one less

    static constexpr uint64_t pow10_64[20] = {1ull,
                                              10ull,
                                              100ull,
                                              1000ull,
                                              10000ull,
                                              100000ull,
                                              1000000ull,
                                              10000000ull,
                                              100000000ull,
                                              1000000000ull,
                                              10000000000ull,
                                              100000000000ull,
                                              1000000000000ull,
                                              10000000000000ull,
                                              100000000000000ull,
                                              1000000000000000ull,
                                              10000000000000000ull,
                                              100000000000000000ull,
                                              1000000000000000000ull,
                                              10000000000000000000ull};
    const auto pow10 = [](int k) -> u128 {
        return k < 20 ? u128(pow10_64[k]) : u128(pow10_64[19]) * pow10_64[k - 19];
    };

    uint64_t digits = 0; // six significant digits
    for (int attempt = 0;; ++attempt) {
        if (attempt == 2)
            return format_general6_slow(out, v);
        const int k = 5 - p; // digits = |v| * 10^k, rounded
        u128 whole = 0;
        int round = 0; // -1 down, 1 up
        if (k >= 0) {
            // Values below 10^6: |v| * 10^k = m * 10^k / 2^-q.
            if (k > 30 || q >= 0 || -q > 126)
                return format_general6_slow(out, v);
            const int s = -q;
            if (k <= 12 && s <= 63) {
                // The usual range: everything fits in 64 bits. Seven digits (the
                // exponent estimated one low) round on the seventh and the rest.
                const uint64_t num = m * pow10_64[k];
                uint64_t w = num >> s;
                const uint64_t rem = num & ((uint64_t(1) << s) - 1);
                const uint64_t half = uint64_t(1) << (s - 1);
                round = rem > half ? 1 : rem < half ? -1 : 0;
                if (w >= 1000000u) {
                    const uint64_t seventh = w % 10;
                    w /= 10;
                    ++p;
                    round = seventh > 5 ? 1 : seventh < 5 ? -1 : rem != 0 ? 1 : 0;
                }
                if (round == 0)
                    return format_general6_slow(out, v);
                digits = w + (round > 0 ? 1u : 0u);
                if (digits == 1000000u) {
                    digits = 100000u;
                    ++p;
                }
                break;
            }
            const u128 num = u128(m) * pow10(k);
            whole = num >> s;
            const u128 rem = num & ((u128(1) << s) - 1);
            const u128 half = u128(1) << (s - 1);
            round = rem > half ? 1 : rem < half ? -1 : 0;
        } else {
            if (-k > 38 || q > 100)
                return format_general6_slow(out, v);
            u128 num = u128(m);
            u128 den = pow10(-k);
            if (q >= 0) {
                num <<= q;
            } else {
                if (-q > 8)
                    return format_general6_slow(out, v);
                den <<= -q;
            }
            whole = num / den;
            const u128 rem = num % den;
            const u128 twice = rem * 2;
            round = twice > den ? 1 : twice < den ? -1 : 0;
        }
        if (whole >= 1000000u) {
            ++p; // the estimate was one low
            continue;
        }
        if (round == 0)
            return format_general6_slow(out, v); // an exact tie: the standard rule decides
        digits = static_cast<uint64_t>(whole) + (round > 0 ? 1u : 0u);
        if (digits == 1000000u) {
            digits = 100000u;
            ++p;
        }
        break;
    }

    char d[6];
    for (int i = 5; i >= 0; --i) {
        d[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    int last = 5; // the last significant digit kept
    while (last > 0 && d[last] == '0')
        --last;
    if (negative)
        *out++ = '-';
    if (p < -4 || p >= 6) {
        *out++ = d[0];
        if (last > 0) {
            *out++ = '.';
            for (int i = 1; i <= last; ++i)
                *out++ = d[i];
        }
        *out++ = 'e';
        *out++ = p < 0 ? '-' : '+';
        const int a = p < 0 ? -p : p;
        *out++ = static_cast<char>('0' + a / 10);
        *out++ = static_cast<char>('0' + a % 10);
        return out;
    }
    if (p >= 0) {
        for (int i = 0; i <= p; ++i)
            *out++ = d[i];
        if (last > p) {
            *out++ = '.';
            for (int i = p + 1; i <= last; ++i)
                *out++ = d[i];
        }
        return out;
    }
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -p - 1; ++i)
        *out++ = '0';
    for (int i = 0; i <= last; ++i)
        *out++ = d[i];
    return out;
}

} // namespace nodrix
