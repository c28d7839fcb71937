#include "core/hdr/rgbe_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define ZT_RGBE_X86 1
#endif

namespace zentile::rgbe {

namespace {

// 2^(E - 136) per exponent byte; 0 for E = 0, so that pixel is black. Every
// product with a byte value is exact in float.
const std::array<float, 256> &exponent_factors()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int e = 1; e < 256; ++e)
            t[static_cast<std::size_t>(e)] = std::ldexp(1.0f, e - 136);
        return t;
    }();
    return table;
}

inline void store_pixel(unsigned r, unsigned g, unsigned b, float f, float *out)
{
    out[0] = static_cast<float>(r) * f;
    out[1] = static_cast<float>(g) * f;
    out[2] = static_cast<float>(b) * f;
}

// Exact fills and copies into zeroed planes: for a scanline cut by the end of the
// data, whose unreached columns must stay 0.
void decode_exact(const unsigned char *data, std::size_t size, std::size_t p, std::size_t w,
                  unsigned char *planes)
{
    const std::size_t stride = plane_stride(w);
    std::memset(planes, 0, 4 * stride);
    for (int ch = 0; ch < 4; ++ch) {
        unsigned char *out = planes + static_cast<std::size_t>(ch) * stride;
        std::size_t col = 0;
        while (col < w && p < size) {
            const unsigned code = data[p++];
            if (code > 128) {
                const std::size_t count = std::min<std::size_t>(code - 128, w - col);
                if (p >= size)
                    return;
                std::memset(out + col, data[p++], count);
                col += count;
            } else {
                const std::size_t count = std::min<std::size_t>({code, w - col, size - p});
                std::memcpy(out + col, data + p, count);
                p += count;
                col += count;
            }
        }
    }
}

// Bytes that must follow a code for its block writes and reads to stay inside the
// data: the code, up to 128 bytes, and a whole block past them.
constexpr std::size_t kBlockSlack = 2 + 128 + 32;

template <bool Write>
Walk walk_channels(const unsigned char *data, std::size_t size, std::size_t p, std::size_t w,
                   unsigned char *planes)
{
    const std::size_t start = p;
    bool complete = true;
    const std::size_t stride = plane_stride(w);
    for (int ch = 0; ch < 4; ++ch) {
        unsigned char *out = Write ? planes + static_cast<std::size_t>(ch) * stride : nullptr;
        std::size_t col = 0;
        while (col < w && p < size) {
            const unsigned code = data[p];
            const bool run = code > 128;
            const std::size_t count = std::min<std::size_t>(run ? code - 128 : code, w - col);
            const std::size_t advance = run ? 2 : 1 + count;
            if constexpr (Write) {
                if (size - p >= kBlockSlack) {
                    // Whole 16-byte blocks, at least two: what a block writes past the
                    // code's columns is overwritten by the next code or lies in the
                    // plane's padding.
                    const unsigned char *src = data + p + 1;
#if defined(ZT_RGBE_X86)
                    // Run or literal without a branch: the run's value or the bytes.
                    const __m128i value = _mm_set1_epi8(static_cast<char>(src[0]));
                    const __m128i is_run = _mm_set1_epi8(run ? static_cast<char>(-1) : 0);
                    const auto block = [&](std::size_t i) {
                        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
                        return _mm_or_si128(_mm_and_si128(is_run, value), _mm_andnot_si128(is_run, bytes));
                    };
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + col), block(0));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + col + 16), block(16));
                    for (std::size_t i = 32; i < count; i += 16)
                        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + col + i), block(i));
#else
                    if (run) {
                        for (std::size_t i = 0; i < count; i += 16)
                            std::memset(out + col + i, src[0], 16);
                    } else {
                        for (std::size_t i = 0; i < count; i += 16)
                            std::memcpy(out + col + i, src + i, 16);
                    }
#endif
                }
            }
            if (advance > size - p)
                return {run ? WalkEnd::RunCut : WalkEnd::LiteralCut, p + 1};
            p += advance;
            col += count;
        }
        complete = complete && col == w;
    }
    if constexpr (Write) {
        // Near the end of the data, or cut by it: exact writes from the start.
        if (!complete || size - p < kBlockSlack)
            decode_exact(data, size, start, w, planes);
    }
    return {WalkEnd::Done, p};
}

#if defined(ZT_RGBE_X86)
// Four bytes widened to four 32-bit lanes.
inline __m128i widen4(const unsigned char *p)
{
    int v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero);
}

// For E >= 10 the factor 2^(E - 136) is a normal float whose bits are (E - 9) << 23;
// blocks holding a smaller exponent take the table.
std::size_t store_planar_sse2(const unsigned char *r, const unsigned char *g, const unsigned char *b,
                              const unsigned char *e, std::size_t w, float *row, std::size_t x)
{
    const auto &factor = exponent_factors();
    const __m128i nine = _mm_set1_epi32(9);
    for (; x + 4 <= w; x += 4) {
        const __m128i ev = widen4(e + x);
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ev, nine))) != 0xF) {
            for (std::size_t i = x; i < x + 4; ++i)
                store_pixel(r[i], g[i], b[i], factor[e[i]], row + 3 * i);
            continue;
        }
        const __m128 f = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(ev, nine), 23));
        const __m128 rv = _mm_mul_ps(_mm_cvtepi32_ps(widen4(r + x)), f);
        const __m128 gv = _mm_mul_ps(_mm_cvtepi32_ps(widen4(g + x)), f);
        const __m128 bv = _mm_mul_ps(_mm_cvtepi32_ps(widen4(b + x)), f);
        const __m128 rg_lo = _mm_unpacklo_ps(rv, gv);                          // r0 g0 r1 g1
        const __m128 rg_hi = _mm_unpackhi_ps(rv, gv);                          // r2 g2 r3 g3
        const __m128 b01 = _mm_shuffle_ps(bv, rg_lo, _MM_SHUFFLE(3, 2, 1, 0)); // b0 b1 r1 g1
        const __m128 b23 = _mm_shuffle_ps(bv, rg_hi, _MM_SHUFFLE(3, 2, 3, 2)); // b2 b3 r3 g3
        float *out = row + 3 * x;
        _mm_storeu_ps(out, _mm_shuffle_ps(rg_lo, b01, _MM_SHUFFLE(2, 0, 1, 0)));     // r0 g0 b0 r1
        _mm_storeu_ps(out + 4, _mm_shuffle_ps(b01, rg_hi, _MM_SHUFFLE(1, 0, 1, 3))); // g1 b1 r2 g2
        _mm_storeu_ps(out + 8, _mm_shuffle_ps(b23, b23, _MM_SHUFFLE(1, 3, 2, 0)));   // b2 r3 g3 b3
    }
    return x;
}

__attribute__((target("avx2"))) inline __m256i widen8(const unsigned char *p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

// The same eight pixels at a time.
__attribute__((target("avx2"))) std::size_t store_planar_avx2(const unsigned char *r, const unsigned char *g,
                                                              const unsigned char *b, const unsigned char *e,
                                                              std::size_t w, float *row, std::size_t x)
{
    const auto &factor = exponent_factors();
    const __m256i nine = _mm256_set1_epi32(9);
    for (; x + 8 <= w; x += 8) {
        const __m256i ev = widen8(e + x);
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(ev, nine))) != 0xFF) {
            for (std::size_t i = x; i < x + 8; ++i)
                store_pixel(r[i], g[i], b[i], factor[e[i]], row + 3 * i);
            continue;
        }
        const __m256 f = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_sub_epi32(ev, nine), 23));
        const __m256 rv = _mm256_mul_ps(_mm256_cvtepi32_ps(widen8(r + x)), f);
        const __m256 gv = _mm256_mul_ps(_mm256_cvtepi32_ps(widen8(g + x)), f);
        const __m256 bv = _mm256_mul_ps(_mm256_cvtepi32_ps(widen8(b + x)), f);
        // Per 128-bit half as in the SSE2 loop, then the halves put in memory order.
        const __m256 rg_lo = _mm256_unpacklo_ps(rv, gv);
        const __m256 rg_hi = _mm256_unpackhi_ps(rv, gv);
        const __m256 b01 = _mm256_shuffle_ps(bv, rg_lo, _MM_SHUFFLE(3, 2, 1, 0));
        const __m256 b23 = _mm256_shuffle_ps(bv, rg_hi, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 o0 = _mm256_shuffle_ps(rg_lo, b01, _MM_SHUFFLE(2, 0, 1, 0));
        const __m256 o1 = _mm256_shuffle_ps(b01, rg_hi, _MM_SHUFFLE(1, 0, 1, 3));
        const __m256 o2 = _mm256_shuffle_ps(b23, b23, _MM_SHUFFLE(1, 3, 2, 0));
        float *out = row + 3 * x;
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(o0, o1, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(o2, o0, 0x30));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(o1, o2, 0x31));
    }
    return x;
}

bool has_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

} // namespace

Walk skip_rle_channels(const unsigned char *data, std::size_t size, std::size_t p, std::size_t w)
{
    return walk_channels<false>(data, size, p, w, nullptr);
}

Walk decode_rle_channels(const unsigned char *data, std::size_t size, std::size_t p, std::size_t w,
                         unsigned char *planes)
{
    return walk_channels<true>(data, size, p, w, planes);
}

void store_planar_row(const unsigned char *planes, std::size_t w, float *row)
{
    const std::size_t stride = plane_stride(w);
    const unsigned char *r = planes;
    const unsigned char *g = planes + stride;
    const unsigned char *b = planes + 2 * stride;
    const unsigned char *e = planes + 3 * stride;
    std::size_t x = 0;
#if defined(ZT_RGBE_X86)
    if (has_avx2())
        x = store_planar_avx2(r, g, b, e, w, row, x);
    x = store_planar_sse2(r, g, b, e, w, row, x);
#endif
    const auto &factor = exponent_factors();
    for (; x < w; ++x)
        store_pixel(r[x], g[x], b[x], factor[e[x]], row + 3 * x);
}

void store_flat_row(const unsigned char *rgbe, std::size_t w, float *row)
{
    const auto &factor = exponent_factors();
    std::size_t x = 0;
#if defined(ZT_RGBE_X86)
    // Four lanes per pixel; the fourth lands on the next pixel's red, written next.
    for (; x + 1 < w; ++x) {
        const unsigned char *px = rgbe + 4 * x;
        _mm_storeu_ps(row + 3 * x, _mm_mul_ps(_mm_cvtepi32_ps(widen4(px)), _mm_set1_ps(factor[px[3]])));
    }
#endif
    for (; x < w; ++x) {
        const unsigned char *px = rgbe + 4 * x;
        store_pixel(px[0], px[1], px[2], factor[px[3]], row + 3 * x);
    }
}

} // namespace zentile::rgbe
