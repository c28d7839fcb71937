#pragma once
// A deflate writer for rows that are mostly runs: one block of the fixed codes,
// literals and runs of the byte before; the PNG encoder's placed frames use it.

#include <QtGlobal>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentile {

// Deflate of a placed box's rows written here, in one block of the fixed codes:
// literals, and runs of the byte before as matches at distance 1. The zero margins
// left and right of the box are runs whose codes are known without reading them, so
// a row costs what its box holds.
class RunDeflate
{
public:
    explicit RunDeflate(std::vector<uchar> &out) : _out(out) { init_codes(); }

    void begin(bool final_block)
    {
        put(final_block ? 1 : 0, 1);
        put(1, 2); // fixed codes
    }

    // Ends the block; a non-final one is followed by an empty stored block so that
    // the band ends on a byte, as a sync flush leaves it.
    void end(bool final_block)
    {
        put_symbol(256);
        if (!final_block) {
            put(0, 3);
            align();
            _out.insert(_out.end(), {0x00, 0x00, 0xff, 0xff});
        } else {
            align();
        }
    }

    void zeros(size_t n)
    {
        if (n == 0)
            return;
        if (!_have_prev || _prev != 0) {
            literal(0);
            --n;
        }
        run(n);
    }

    void bytes(const uchar *p, size_t n)
    {
        size_t i = 0;
        while (i < n) {
            if (_have_prev) {
                size_t r = 0;
                while (i + r < n && p[i + r] == _prev)
                    ++r;
                if (r >= 3) {
                    run(r);
                    i += r;
                    continue;
                }
            }
            literal(p[i++]);
        }
    }

private:
    struct Code
    {
        uint32_t bits;
        int length;
    };

    static uint32_t reversed(uint32_t code, int length)
    {
        uint32_t r = 0;
        for (int k = 0; k < length; ++k)
            r |= ((code >> k) & 1u) << (length - 1 - k);
        return r;
    }

    static const std::array<Code, 288> &codes()
    {
        static const std::array<Code, 288> table = [] {
            std::array<Code, 288> t{};
            for (int s = 0; s < 288; ++s) {
                if (s < 144)
                    t[size_t(s)] = {reversed(0x30u + uint32_t(s), 8), 8};
                else if (s < 256)
                    t[size_t(s)] = {reversed(0x190u + uint32_t(s - 144), 9), 9};
                else if (s < 280)
                    t[size_t(s)] = {reversed(uint32_t(s - 256), 7), 7};
                else
                    t[size_t(s)] = {reversed(0xc0u + uint32_t(s - 280), 8), 8};
            }
            return t;
        }();
        return table;
    }

    void init_codes() { _codes = &codes(); }

    void put(uint32_t v, int n)
    {
        _acc |= uint64_t(v) << _n;
        _n += n;
        while (_n >= 8) {
            _out.push_back(uchar(_acc));
            _acc >>= 8;
            _n -= 8;
        }
    }

    void align()
    {
        if (_n > 0)
            _out.push_back(uchar(_acc));
        _acc = 0;
        _n = 0;
    }

    void put_symbol(int s) { put((*_codes)[size_t(s)].bits, (*_codes)[size_t(s)].length); }

    void literal(uchar b)
    {
        put_symbol(b);
        _prev = b;
        _have_prev = true;
    }

    // One match of length 3..258 at distance 1.
    void match(int length)
    {
        static constexpr int kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr int kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        int k = 28;
        while (kBase[k] > length)
            --k;
        put_symbol(257 + k);
        if (kExtra[k] > 0)
            put(uint32_t(length - kBase[k]), kExtra[k]);
        put(0, 5); // distance code 0: distance 1
    }

    // n more copies of the byte before.
    void run(size_t n)
    {
        while (n >= 3) {
            size_t l = std::min<size_t>(n, 258);
            if (n - l > 0 && n - l < 3)
                l = n - 3; // leave a run that is a match too
            match(int(l));
            n -= l;
        }
        for (; n > 0; --n)
            literal(_prev);
    }

    std::vector<uchar> &_out;
    const std::array<Code, 288> *_codes = nullptr;
    uint64_t _acc = 0;
    int _n = 0;
    uchar _prev = 0;
    bool _have_prev = false;
};

inline constexpr uLong kAdlerBase = 65521;

// The Adler-32 of adler followed by n zero bytes.
inline uLong adler_of_zeros(uLong adler, size_t n)
{
    const uLong a = adler & 0xffff;
    const uLong b = ((adler >> 16) + uLong((n % kAdlerBase) * a)) % kAdlerBase;
    return (b << 16) | a;
}

} // namespace zentile
