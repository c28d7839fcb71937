#include "core/masks/smooth_fit.h"

#include "core/raster/image_ops.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentile {

namespace {

constexpr int kUnit = 1 << 14; // the down scaler's weight of one output pixel

// One axis of the scaler: for each output index, the first source index it reads
// and its weight (up: 0..255 towards the next index; down: the first index's weight
// in the low 16 bits, every further full index's in the high ones), and the last
// source index it reads.
struct Axis
{
    bool up = true;
    std::vector<int> first;
    std::vector<int> weight;
    std::vector<int> last;
};

Axis axis_of(int s, int d)
{
    Axis a;
    a.up = d >= s;
    a.first.resize(std::size_t(d));
    a.weight.resize(std::size_t(d));
    a.last.resize(std::size_t(d));
    const std::int64_t inc = (std::int64_t(s) << 16) / d;
    std::int64_t val = a.up ? std::int64_t(0x8000) * s / d - 0x8000 : 0;
    const int step = int(((std::int64_t(d) << 14) + s - 1) / s);
    for (int i = 0; i < d; ++i) {
        const int pos = int(std::max<std::int64_t>(0, val >> 16));
        a.first[std::size_t(i)] = pos;
        if (a.up) {
            const std::int64_t p = val >> 16;
            const int w = (p < 0 || p >= s - 1) ? 0 : int((val >> 8) & 0xff);
            a.weight[std::size_t(i)] = w;
            a.last[std::size_t(i)] = pos + (w > 0 ? 1 : 0);
        } else {
            const int w = int(((0x10000 - (val & 0xffff)) * step) >> 16);
            a.weight[std::size_t(i)] = w | (step << 16);
            int n = 1;
            for (int j = kUnit - w; j > step; j -= step)
                ++n;
            a.last[std::size_t(i)] = pos + n;
        }
        val += inc;
    }
    return a;
}

// The output range [lo, hi) whose reads meet the source range [from, to).
std::pair<int, int> reach(const Axis &a, int from, int to)
{
    const int d = int(a.first.size());
    int lo = 0;
    while (lo < d && a.last[std::size_t(lo)] < from)
        ++lo;
    int hi = lo;
    while (hi < d && a.first[std::size_t(hi)] < to)
        ++hi;
    return {lo, hi};
}

// Source pixels as the scaler reads them: the frame's rows laid end to end (a read
// past a row's end takes the next row's start), 0 outside the box and past the last
// row; held for the rectangle [c0, c1] x [r0, r1] of source indices.
class Source
{
public:
    Source(const QImage &box, QPoint at, QSize frame, int c0, int c1, int r0, int r1)
        : _c0(c0), _r0(r0), _w(c1 - c0 + 1), _pixels(std::size_t(_w) * std::size_t(r1 - r0 + 1), 0)
    {
        const int sw = frame.width();
        const int sh = frame.height();
        auto value = [&](int c, int r) -> uchar {
            const std::int64_t flat = std::int64_t(r) * sw + c;
            const int rr = int(flat / sw);
            const int cc = int(flat % sw);
            if (rr < 0 || rr >= sh)
                return 0;
            const int bx = cc - at.x();
            const int by = rr - at.y();
            if (bx < 0 || by < 0 || bx >= box.width() || by >= box.height())
                return 0;
            return box.constScanLine(by)[bx];
        };
        const int bx0 = std::max(c0, at.x());
        const int bx1 = std::min({c1 + 1, at.x() + box.width(), sw});
        for (int r = r0; r <= r1; ++r) {
            uchar *row = _pixels.data() + std::size_t(r - r0) * std::size_t(_w);
            if (r < sh && r >= at.y() && r < at.y() + box.height() && bx0 < bx1)
                std::memcpy(row + (bx0 - c0), box.constScanLine(r - at.y()) + (bx0 - at.x()),
                            std::size_t(bx1 - bx0));
            for (int c = std::max(c0, sw); c <= c1; ++c)
                row[c - c0] = value(c, r);
        }
    }

    [[nodiscard]] const uchar *row(int r) const
    {
        return _pixels.data() + std::size_t(r - _r0) * std::size_t(_w);
    }
    [[nodiscard]] int first_column() const { return _c0; }

    [[nodiscard]] std::uint32_t at(int c, int r) const
    {
        return _pixels[std::size_t(r - _r0) * std::size_t(_w) + std::size_t(c - _c0)];
    }

private:
    int _c0, _r0, _w;
    std::vector<uchar> _pixels;
};

// The down scaler's sum along one axis from (c, r): the first pixel at its weight,
// the full ones at `step`, the last at what is left. dc, dr: the step between pixels.
std::uint32_t down_sum(const Source &src, int c, int r, int dc, int dr, int packed)
{
    const int step = packed >> 16;
    const int w = packed & 0xffff;
    std::uint32_t sum = src.at(c, r) * std::uint32_t(w);
    int j = kUnit - w;
    for (; j > step; j -= step) {
        c += dc;
        r += dr;
        sum += src.at(c, r) * std::uint32_t(step);
    }
    c += dc;
    r += dr;
    sum += src.at(c, r) * std::uint32_t(j);
    return sum;
}

std::uint32_t lerp256(std::uint32_t a, std::uint32_t b, int w)
{
    return (a * std::uint32_t(256 - w) + b * std::uint32_t(w)) >> 8;
}

// v[c] = lerp256(top[c], bottom[c], w) for c in [0, n); top[c] alone when w is 0.
void down_lerp(const uchar *__restrict top, const uchar *__restrict bottom, int w, int n,
               std::uint16_t *__restrict v)
{
    int c = 0;
    if (w == 0) {
        for (; c < n; ++c)
            v[c] = top[c];
        return;
    }
#if defined(__x86_64__) && defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wb = _mm_set1_epi16(short(w));
    const __m128i wt = _mm_set1_epi16(short(256 - w));
    for (; c + 16 <= n; c += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(top + c));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bottom + c));
        // at most 255 x 256: the sums stay in 16 bits
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)),
                                          8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)),
                                          8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + c), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + c + 8), hi);
    }
#endif
    for (; c < n; ++c)
        v[c] = std::uint16_t(lerp256(top[c], bottom[c], w));
}

// row[i] = lerp256(v[o], v[o + 1], w[i]) with o = offset[i]; offsets step by 0 or 1
// (scaling up), so that 8 offsets that rise by 7 read 9 values in a row.
void across_lerp(const std::uint16_t *__restrict v, const int *__restrict offset,
                 const std::uint16_t *__restrict w, int n, uchar *__restrict row)
{
    int i = 0;
#if defined(__x86_64__) && defined(__SSE2__)
    const __m128i unit = _mm_set1_epi16(256);
    for (; i + 8 <= n; i += 8) {
        const int o = offset[i];
        if (offset[i + 7] != o + 7) {
            for (int k = i; k < i + 8; ++k)
                row[k] = uchar(lerp256(v[offset[k]], v[offset[k] + 1], w[k]));
            continue;
        }
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + o));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(v + o + 1));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i));
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(unit, wb)), _mm_mullo_epi16(b, wb));
        const __m128i px = _mm_srli_epi16(sum, 8);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(row + i), _mm_packus_epi16(px, px));
    }
#endif
    for (; i < n; ++i)
        row[i] = uchar(lerp256(v[offset[i]], v[offset[i] + 1], w[i]));
}

} // namespace

bool scaled_by_area(QSize frame, QSize target)
{
    if (frame.isEmpty() || target.isEmpty())
        return false;
    if (frame == target)
        return true; // left as it is
    const double sx = double(target.width()) / frame.width();
    const double sy = double(target.height()) / frame.height();
    return std::int64_t(frame.width()) * frame.height() >= (std::int64_t(1) << 20) || sx < 0.5 || sy < 0.5;
}

ScaledPart smooth_scale_part(const QImage &box_in, QPoint at, QSize frame, QSize target)
{
    if (box_in.isNull() || frame.isEmpty() || target.isEmpty())
        return {};
    const QImage box = to_grey(box_in);
    const QRect on_frame = QRect(at, box.size()) & QRect(QPoint(0, 0), frame);
    if (on_frame.isEmpty())
        return {};
    const int sw = frame.width();
    const Axis ax = axis_of(sw, target.width());
    const Axis ay = axis_of(frame.height(), target.height());

    auto [x0, x1] = reach(ax, on_frame.left(), on_frame.right() + 1);
    auto [y0, y1] = reach(ay, on_frame.top(), on_frame.bottom() + 1);
    // Reads past a row's end take the next row's start: where the box begins a row,
    // the columns that wrap take part, one row further up.
    const int wrap_end = ax.last.back() - sw; // last start column read by wrapping
    if (wrap_end >= 0 && on_frame.left() <= wrap_end) {
        x1 = target.width();
        while (x0 > 0 && ax.last[std::size_t(x0 - 1)] >= sw)
            --x0;
        y0 = reach(ay, std::max(0, on_frame.top() - 1), on_frame.bottom() + 1).first;
    }
    if (x0 >= x1 || y0 >= y1)
        return {};
    const int c0 = ax.first[std::size_t(x0)];
    // one column more when scaling up across: the fast path reads it at weight 0
    const int c1 = ax.last[std::size_t(x1 - 1)] + (ax.up ? 1 : 0);
    const int r0 = ay.first[std::size_t(y0)];
    const int r1 = ay.last[std::size_t(y1 - 1)];
    const Source src(box, at, frame, c0, c1, r0, r1);

    QImage out(x1 - x0, y1 - y0, QImage::Format_Grayscale8);
    if (ax.up && ay.up) {
        // Up both ways, without branches: a weight of 0 leaves its first value as it is.
        const int n = x1 - x0;
        std::vector<int> offset(static_cast<std::size_t>(n));
        std::vector<std::uint16_t> wx(static_cast<std::size_t>(n));
        for (int x = x0; x < x1; ++x) {
            offset[std::size_t(x - x0)] = ax.first[std::size_t(x)] - c0;
            wx[std::size_t(x - x0)] = std::uint16_t(ax.weight[std::size_t(x)]);
        }
        uchar *out_bits = out.bits();
        const qsizetype out_stride = out.bytesPerLine();
        // Each source column lerped between the two rows once, then across: the same
        // sums as lerping both neighbours for every output pixel.
        const int columns = c1 - c0 + 1;
        std::vector<std::uint16_t> down(static_cast<std::size_t>(columns));
        for (int y = y0; y < y1; ++y) {
            const int r = ay.first[std::size_t(y)];
            const int wy = ay.weight[std::size_t(y)];
            down_lerp(src.row(r), wy > 0 ? src.row(r + 1) : nullptr, wy, columns, down.data());
            across_lerp(down.data(), offset.data(), wx.data(), n, out_bits + (y - y0) * out_stride);
        }
        return {out, QPoint(x0, y0)};
    }
    for (int y = y0; y < y1; ++y) {
        uchar *row = out.scanLine(y - y0);
        const int r = ay.first[std::size_t(y)];
        const int wy = ay.weight[std::size_t(y)];
        const uchar *top = src.row(r);
        const uchar *bottom = (ax.up && ay.up && wy > 0) ? src.row(r + 1) : top;
        for (int x = x0; x < x1; ++x) {
            const int c = ax.first[std::size_t(x)];
            const int wx = ax.weight[std::size_t(x)];
            std::uint32_t v = 0;
            if (ax.up && ay.up) {
                const uchar *p0 = top + (c - src.first_column());
                const uchar *p1 = bottom + (c - src.first_column());
                if (wy > 0) {
                    if (wx > 0)
                        v = lerp256(lerp256(p0[0], p1[0], wy), lerp256(p0[1], p1[1], wy), wx);
                    else
                        v = lerp256(p0[0], p1[0], wy);
                } else {
                    v = wx > 0 ? lerp256(p0[0], p0[1], wx) : p0[0];
                }
            } else if (ax.up) {
                v = down_sum(src, c, r, 0, 1, wy);
                if (wx > 0)
                    v = lerp256(v, down_sum(src, c + 1, r, 0, 1, wy), wx);
                v >>= 14;
            } else if (ay.up) {
                v = down_sum(src, c, r, 1, 0, wx);
                if (wy > 0)
                    v = lerp256(v, down_sum(src, c, r + 1, 1, 0, wx), wy);
                v >>= 14;
            } else {
                const int step = wy >> 16;
                const int w = wy & 0xffff;
                int rr = r;
                std::uint32_t sum = (down_sum(src, c, rr, 1, 0, wx) >> 4) * std::uint32_t(w);
                int j = kUnit - w;
                for (; j > step; j -= step)
                    sum += (down_sum(src, c, ++rr, 1, 0, wx) >> 4) * std::uint32_t(step);
                sum += (down_sum(src, c, ++rr, 1, 0, wx) >> 4) * std::uint32_t(j);
                v = sum >> 24;
            }
            row[x - x0] = uchar(std::min<std::uint32_t>(v, 255));
        }
    }
    return {out, QPoint(x0, y0)};
}

} // namespace zentile
