// The Lanczos-3 resampler: fixed-point taps, rows resampled 16 at a time, zero
// regions left uncomputed.
#include "core/raster/image_ops.h"

#include "core/raster/pixel_layout.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace zentile {

namespace {

constexpr double kPi = 3.141592653589793;
// Fixed-point precision of the resampling weights: 32 bits minus 8 for the pixel
// and 2 of headroom for the negative lobes.
constexpr int kPrecisionBits = 32 - 8 - 2;

inline uchar clip8(int v)
{
    v >>= kPrecisionBits;
    return static_cast<uchar>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= kPi;
    return std::sin(x) / x;
}

double lanczos3(double x)
{
    return (-3.0 <= x && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// The inner loops are also built for AVX2 and picked by the processor at run time:
// the same integer sums, eight at a time. (Chosen by hand, not by an ifunc, which
// runs before a sanitiser's runtime is set up.)
#if defined(__x86_64__) && defined(__GNUC__)
#define ZT_AVX2_KERNELS 1
#define ZT_AVX2 __attribute__((target("avx2")))
bool has_avx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#else
#define ZT_AVX2_KERNELS 0
#endif

// Defines name(args) from name_body(args), built twice where AVX2 can be had.
#if ZT_AVX2_KERNELS
#define ZT_KERNEL(name, params, args) \
    ZT_AVX2 void name##_avx2 params   \
    {                                 \
        name##_body args;             \
    }                                 \
    void name##_plain params          \
    {                                 \
        name##_body args;             \
    }                                 \
    void name params                  \
    {                                 \
        if (has_avx2())               \
            name##_avx2 args;         \
        else                          \
            name##_plain args;        \
    }
#else
#define ZT_KERNEL(name, params, args) \
    void name params                  \
    {                                 \
        name##_body args;             \
    }
#endif

// a[i] += s[i] * w.
[[gnu::always_inline]] inline void add_weighted_body(int *__restrict a, const uchar *__restrict s, int w, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] += int(s[i]) * w;
}
ZT_KERNEL(add_weighted, (int *__restrict a, const uchar *__restrict s, int w, int n), (a, s, w, n))

[[gnu::always_inline]] inline void clip_row_body(uchar *__restrict d, const int *__restrict a, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = clip8(a[i]);
}
ZT_KERNEL(clip_row, (uchar *__restrict d, const int *__restrict a, int n), (d, a, n))

// Weights of one output position: the first input index and its taps.
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights; // ksize per output position
    int ksize = 0;
};

Taps lanczos_taps(int in_size, int out_size)
{
    const double scale = double(in_size) / double(out_size);
    const double filterscale = std::max(scale, 1.0);
    const double support = 3.0 * filterscale;
    Taps t;
    t.ksize = int(std::ceil(support)) * 2 + 1;
    t.first.resize(out_size);
    t.count.resize(out_size);
    t.weights.assign(std::size_t(out_size) * t.ksize, 0);
    std::vector<double> k(t.ksize);
    for (int xx = 0; xx < out_size; ++xx) {
        const double center = (xx + 0.5) * scale;
        const double ss = 1.0 / filterscale;
        int xmin = int(center - support + 0.5);
        if (xmin < 0)
            xmin = 0;
        int xmax = int(center + support + 0.5);
        if (xmax > in_size)
            xmax = in_size;
        xmax -= xmin;
        double ww = 0.0;
        for (int x = 0; x < xmax; ++x) {
            k[x] = lanczos3((x + xmin - center + 0.5) * ss);
            ww += k[x];
        }
        int *out = &t.weights[std::size_t(xx) * t.ksize];
        for (int x = 0; x < xmax; ++x) {
            const double v = ww != 0.0 ? k[x] / ww : k[x];
            const double f = v * double(1 << kPrecisionBits);
            out[x] = v < 0 ? int(-0.5 + f) : int(0.5 + f);
        }
        t.first[xx] = xmin;
        t.count[xx] = xmax;
    }
    return t;
}

// The taps of the last few sizes, kept: every member of a group mask is fitted
// between the same two sizes. Any thread.
std::shared_ptr<const Taps> shared_taps(int in_size, int out_size)
{
    struct Kept
    {
        int in = 0;
        int out = 0;
        std::shared_ptr<const Taps> taps;
    };
    static std::mutex mutex;
    static std::deque<Kept> kept;
    constexpr std::size_t kKept = 8;
    {
        const std::lock_guard lock(mutex);
        for (const Kept &k : kept)
            if (k.in == in_size && k.out == out_size)
                return k.taps;
    }
    auto taps = std::make_shared<const Taps>(lanczos_taps(in_size, out_size));
    const std::lock_guard lock(mutex);
    kept.push_front({in_size, out_size, taps});
    if (kept.size() > kKept)
        kept.pop_back();
    return taps;
}

// Rows are resampled 16 at a time, interleaved (pixel x of every row side by side),
// so each tap is one multiply-add over all 16 rows' samples and vectorises; the sums
// and their order are those of one row at a time.
// Where an image holds non-zero bytes: the rows that do and the pixel columns
// [x0, x1) that hold all of them (x0 >= x1 when none). Zero samples resample to
// zero, so the resampling passes leave the rest zero without computing it.
struct Extent
{
    std::vector<char> row;
    int x0 = 0;
    int x1 = 0;
};

Extent nonzero_extent(const QImage &img)
{
    const int ch = channels_of(img.format());
    const int w = img.width();
    const int h = img.height();
    const int n = w * ch;
    Extent e;
    e.row.assign(std::size_t(h), 0);
    std::vector<int> lo(std::size_t(h), n), hi(std::size_t(h), 0);
    for_each_row_band(h, n, [&](int y0, int y1) {
        constexpr int kChunk = 64;
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.constScanLine(y);
            int first = n;
            for (int i = 0; i < n; i += kChunk) {
                const int end = std::min(n, i + kChunk);
                uchar any = 0;
                for (int j = i; j < end; ++j)
                    any |= s[j];
                if (any) {
                    first = i;
                    while (!s[first])
                        ++first;
                    break;
                }
            }
            if (first == n)
                continue;
            int last = n - 1;
            while (!s[last])
                --last;
            e.row[std::size_t(y)] = 1;
            lo[std::size_t(y)] = first / ch;
            hi[std::size_t(y)] = last / ch + 1;
        }
    });
    e.x0 = w;
    e.x1 = 0;
    for (int y = 0; y < h; ++y) {
        if (!e.row[std::size_t(y)])
            continue;
        e.x0 = std::min(e.x0, lo[std::size_t(y)]);
        e.x1 = std::max(e.x1, hi[std::size_t(y)]);
    }
    return e;
}

// The output positions [o0, o1) whose taps reach into [i0, i1) (o0 >= o1 when none).
std::pair<int, int> reached(const Taps &t, int i0, int i1)
{
    const int n = int(t.first.size());
    int o0 = n;
    int o1 = 0;
    for (int o = 0; o < n; ++o) {
        if (t.count[std::size_t(o)] > 0 && t.first[std::size_t(o)] < i1 &&
            t.first[std::size_t(o)] + t.count[std::size_t(o)] > i0) {
            o0 = std::min(o0, o);
            o1 = o + 1;
        }
    }
    return {o0, o1};
}

template <int C>
void resample_rows(const QImage &in, QImage &out, const Taps &t, const Extent &e)
{
    const std::pair<int, int> reach = reached(t, e.x0, e.x1);
    const int ox0 = reach.first;
    const int ox1 = reach.second;
    constexpr int kRows = 16;
    constexpr int kLanes = kRows * C;
    const int ow = out.width();
    const int iw = in.width();
    const int h = in.height();
    const int ksize = t.ksize;
    const int *first = t.first.data();
    const int *count = t.count.data();
    const int *weights = t.weights.data();
    const WritableRows out_rows(out);
    for_each_row_band((h + kRows - 1) / kRows, qint64(ow) * ksize * kRows, [&](int b0, int b1) {
        std::vector<uchar> tmp(std::size_t(iw) * kLanes);
        std::vector<uchar> res(std::size_t(ow) * kLanes);
        uchar *__restrict tp = tmp.data();
        uchar *__restrict rp = res.data();
        for (int b = b0; b < b1; ++b) {
            const int y0 = b * kRows;
            const int rows = std::min(kRows, h - y0);
            bool any = false;
            for (int r = 0; r < rows; ++r)
                any = any || e.row[std::size_t(y0 + r)];
            if (!any) {
                for (int r = 0; r < rows; ++r)
                    std::memset(out_rows(y0 + r), 0, std::size_t(ow) * C);
                continue;
            }
            for (int r = 0; r < rows; ++r) {
                const uchar *src = in.constScanLine(y0 + r);
                for (int x = 0; x < iw; ++x)
                    for (int c = 0; c < C; ++c)
                        tp[std::size_t(x) * kLanes + r * C + c] = src[std::size_t(x) * C + c];
            }
            std::memset(rp, 0, std::size_t(ow) * kLanes);
            for (int xx = ox0; xx < ox1; ++xx) {
                const int *k = weights + std::size_t(xx) * ksize;
                const uchar *s = tp + std::size_t(first[xx]) * kLanes;
                int acc[kLanes];
                for (int l = 0; l < kLanes; ++l)
                    acc[l] = 1 << (kPrecisionBits - 1);
                const int n = count[xx];
                for (int j = 0; j < n; ++j, s += kLanes) {
                    const int w = k[j];
                    for (int l = 0; l < kLanes; ++l)
                        acc[l] += int(s[l]) * w;
                }
                uchar *d = rp + std::size_t(xx) * kLanes;
                for (int l = 0; l < kLanes; ++l)
                    d[l] = clip8(acc[l]);
            }
            for (int r = 0; r < rows; ++r) {
                uchar *dst = out_rows(y0 + r);
                for (int x = 0; x < ow; ++x)
                    for (int c = 0; c < C; ++c)
                        dst[std::size_t(x) * C + c] = rp[std::size_t(x) * kLanes + r * C + c];
            }
        }
    });
}

// rows: the input rows holding non-zero samples; [x0, x1): the pixel columns that hold
// all of them.
void resample_columns(const QImage &in, QImage &out, const Taps &t, int channels, const std::vector<char> &rows,
                      int x0, int x1)
{
    const int row_bytes = out.width() * channels;
    const int b0 = std::clamp(x0, 0, out.width()) * channels;
    const int b1 = std::clamp(x1, 0, out.width()) * channels;
    const WritableRows out_rows(out);
    for_each_row_band(out.height(), qint64(row_bytes) * t.ksize, [&](int y0, int y1) {
        // Sizes copied into locals: byte stores could alias captured ones otherwise,
        // which keeps the loops from vectorising.
        const int n = b1 - b0;
        std::vector<int> acc(std::size_t(std::max(n, 0)));
        for (int yy = y0; yy < y1; ++yy) {
            uchar *__restrict dst = out_rows(yy);
            bool any = false;
            for (int j = 0; j < t.count[yy]; ++j)
                any = any || rows[std::size_t(t.first[yy] + j)];
            if (!any || n <= 0) {
                std::memset(dst, 0, std::size_t(row_bytes));
                continue;
            }
            std::fill(acc.begin(), acc.end(), 1 << (kPrecisionBits - 1));
            const int *k = &t.weights[std::size_t(yy) * t.ksize];
            int *__restrict a = acc.data();
            for (int j = 0; j < t.count[yy]; ++j)
                add_weighted(a, in.constScanLine(t.first[yy] + j) + b0, k[j], n);
            std::memset(dst, 0, std::size_t(b0));
            clip_row(dst + b0, a, n);
            std::memset(dst + b1, 0, std::size_t(row_bytes - b1));
        }
    });
}

// The non-zero rows [y0, y1) and columns [x0, x1) of a grey image (empty when none).
QRect nonzero_box(const QImage &img)
{
    const Extent e = nonzero_extent(img);
    int y0 = -1;
    int y1 = -1;
    for (int y = 0; y < img.height(); ++y) {
        if (!e.row[std::size_t(y)])
            continue;
        if (y0 < 0)
            y0 = y;
        y1 = y + 1;
    }
    if (y0 < 0 || e.x0 >= e.x1)
        return {};
    return QRect(e.x0, y0, e.x1 - e.x0, y1 - y0);
}

// The output columns [o0, o1) of 16 interleaved rows (tp: the part's iw columns from
// i0, rp: the results from o0).
[[gnu::always_inline]] inline void part_rows_block_body(const uchar *__restrict tp, uchar *__restrict rp,
                                                        const Taps &t, int i0, int iw, int o0, int o1)
{
    constexpr int kRows = 16;
    for (int xx = o0; xx < o1; ++xx) {
        const int *k = &t.weights[std::size_t(xx) * t.ksize];
        const int f = t.first[std::size_t(xx)];
        const int j0 = std::max(0, i0 - f);
        const int j1 = std::min(t.count[std::size_t(xx)], i0 + iw - f);
        int acc[kRows];
        for (int l = 0; l < kRows; ++l)
            acc[l] = 1 << (kPrecisionBits - 1);
        const uchar *sp = tp + std::size_t(std::max(0, f + j0 - i0)) * kRows;
        for (int j = j0; j < j1; ++j, sp += kRows) {
            const int w = k[j];
            for (int l = 0; l < kRows; ++l)
                acc[l] += int(sp[l]) * w;
        }
        uchar *d = rp + std::size_t(xx - o0) * kRows;
        for (int l = 0; l < kRows; ++l)
            d[l] = clip8(acc[l]);
    }
}
ZT_KERNEL(part_rows_block,
          (const uchar *__restrict tp, uchar *__restrict rp, const Taps &t, int i0, int iw, int o0, int o1),
          (tp, rp, t, i0, iw, o0, o1))

// One pass over the placed part along x: the output columns [o0, o1) the part's
// columns [i0, i1) reach, each the sum of its taps over those columns (the columns
// outside hold 0, which adds nothing).
QImage resample_part_rows(const QImage &in, int i0, const Taps &t, int o0, int o1)
{
    // 16 rows side by side, as resample_rows does, so each tap vectorises.
    constexpr int kRows = 16;
    const int iw = in.width();
    const int h = in.height();
    const int ow = o1 - o0;
    QImage out = pooled_image(QSize(ow, h), QImage::Format_Grayscale8);
    const WritableRows out_rows(out);
    for_each_row_band((h + kRows - 1) / kRows, qint64(ow) * t.ksize * kRows, [&](int b0, int b1) {
        std::vector<uchar> tmp(std::size_t(iw) * kRows);
        std::vector<uchar> res(std::size_t(ow) * kRows);
        uchar *__restrict tp = tmp.data();
        uchar *__restrict rp = res.data();
        for (int b = b0; b < b1; ++b) {
            const int y0 = b * kRows;
            const int rows = std::min(kRows, h - y0);
            if (rows < kRows)
                std::fill(tmp.begin(), tmp.end(), uchar(0));
            for (int r = 0; r < rows; ++r) {
                const uchar *src = in.constScanLine(y0 + r);
                for (int x = 0; x < iw; ++x)
                    tp[std::size_t(x) * kRows + r] = src[x];
            }
            part_rows_block(tp, rp, t, i0, iw, o0, o1);
            for (int r = 0; r < rows; ++r) {
                uchar *dst = out_rows(y0 + r);
                for (int x = 0; x < ow; ++x)
                    dst[x] = rp[std::size_t(x) * kRows + r];
            }
        }
    });
    return out;
}

// The same along y: the output rows [o0, o1) the part's rows [i0, i1) reach.
QImage resample_part_columns(const QImage &in, int i0, const Taps &t, int o0, int o1)
{
    const int ih = in.height();
    const int w = in.width();
    QImage out = pooled_image(QSize(w, o1 - o0), QImage::Format_Grayscale8);
    const WritableRows out_rows(out);
    for_each_row_band(o1 - o0, qint64(w) * t.ksize, [&](int b0, int b1) {
        std::vector<int> acc(std::size_t(std::max(w, 0)));
        for (int yy = o0 + b0; yy < o0 + b1; ++yy) {
            const int *k = &t.weights[std::size_t(yy) * t.ksize];
            const int f = t.first[std::size_t(yy)];
            const int j0 = std::max(0, i0 - f);
            const int j1 = std::min(t.count[std::size_t(yy)], i0 + ih - f);
            std::fill(acc.begin(), acc.end(), 1 << (kPrecisionBits - 1));
            int *__restrict a = acc.data();
            for (int j = j0; j < j1; ++j)
                add_weighted(a, in.constScanLine(f + j - i0), k[j], w);
            clip_row(out_rows(yy - o0), a, w);
        }
    });
    return out;
}

} // namespace

QImage resize_lanczos_part(const QImage &part_in, QPoint at, QSize frame, QSize size, QPoint &out_at)
{
    out_at = QPoint();
    if (part_in.isNull() || frame.isEmpty() || size.width() <= 0 || size.height() <= 0)
        return {};
    const QImage part = part_in.format() == QImage::Format_Grayscale8
                            ? part_in
                            : part_in.convertToFormat(QImage::Format_Grayscale8);
    // Only what is non-zero and on the frame takes part.
    const QRect nz = nonzero_box(part).translated(at) & QRect(QPoint(0, 0), frame);
    if (nz.isEmpty())
        return {};
    QImage img = part.copy(nz.translated(-at));
    int x = nz.x();
    int y = nz.y();
    if (frame.width() != size.width()) {
        const auto taps = shared_taps(frame.width(), size.width());
        const Taps &t = *taps;
        const auto [o0, o1] = reached(t, x, x + img.width());
        if (o0 >= o1)
            return {};
        img = resample_part_rows(img, x, t, o0, o1);
        x = o0;
    }
    if (frame.height() != size.height()) {
        const auto taps = shared_taps(frame.height(), size.height());
        const Taps &t = *taps;
        const auto [o0, o1] = reached(t, y, y + img.height());
        if (o0 >= o1)
            return {};
        img = resample_part_columns(img, y, t, o0, o1);
        y = o0;
    }
    out_at = QPoint(x, y);
    return img;
}

namespace {

// The boxes of a grey image's non-zero pixels whose reaches in a resize to `size` do
// not meet: each output pixel then sums the samples of one box alone, so each box is
// resized on its own. Empty when the image is better resized whole (dense, or too
// scattered); a single null box when it is all zero.
std::vector<QRect> separate_boxes(const QImage &img, QSize size)
{
    constexpr int kTile = 32;
    constexpr std::size_t kMaxBoxes = 64;
    const int w = img.width();
    const int h = img.height();
    const int tw = (w + kTile - 1) / kTile;
    const int th = (h + kTile - 1) / kTile;
    std::vector<char> occupied(std::size_t(tw) * std::size_t(th), 0);
    for_each_row_band(th, qint64(w) * kTile, [&](int t0, int t1) {
        for (int ty = t0; ty < t1; ++ty) {
            char *row = &occupied[std::size_t(ty) * std::size_t(tw)];
            for (int y = ty * kTile; y < std::min(h, (ty + 1) * kTile); ++y) {
                const uchar *s = img.constScanLine(y);
                for (int tx = 0; tx < tw; ++tx) {
                    if (row[tx])
                        continue;
                    const int x1 = std::min(w, (tx + 1) * kTile);
                    uchar any = 0;
                    for (int x = tx * kTile; x < x1; ++x)
                        any |= s[x];
                    row[tx] = any != 0;
                }
            }
        }
    });
    // Connected tiles (8 neighbours) make one box.
    std::vector<QRect> boxes;
    std::vector<char> seen(occupied.size(), 0);
    std::vector<int> stack;
    for (int start = 0; start < tw * th; ++start) {
        if (!occupied[std::size_t(start)] || seen[std::size_t(start)])
            continue;
        if (boxes.size() >= kMaxBoxes)
            return {};
        int x0 = tw, y0 = th, x1 = -1, y1 = -1;
        stack.assign(1, start);
        seen[std::size_t(start)] = 1;
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            const int tx = t % tw;
            const int ty = t / tw;
            x0 = std::min(x0, tx);
            x1 = std::max(x1, tx);
            y0 = std::min(y0, ty);
            y1 = std::max(y1, ty);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = tx + dx;
                    const int ny = ty + dy;
                    if (nx < 0 || ny < 0 || nx >= tw || ny >= th)
                        continue;
                    const int n = ny * tw + nx;
                    if (occupied[std::size_t(n)] && !seen[std::size_t(n)]) {
                        seen[std::size_t(n)] = 1;
                        stack.push_back(n);
                    }
                }
        }
        boxes.push_back(QRect(QPoint(x0 * kTile, y0 * kTile),
                              QPoint(std::min(w, (x1 + 1) * kTile) - 1, std::min(h, (y1 + 1) * kTile) - 1)));
    }
    if (boxes.empty())
        return {QRect()};
    // Boxes that meet, or whose reaches meet, become one until none do.
    const auto tx = shared_taps(w, size.width());
    const auto ty = shared_taps(h, size.height());
    const auto reach = [&](const QRect &b) {
        const auto [x0, x1] = reached(*tx, b.left(), b.right() + 1);
        const auto [y0, y1] = reached(*ty, b.top(), b.bottom() + 1);
        return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
    };
    std::vector<QRect> reaches;
    for (const QRect &b : boxes)
        reaches.push_back(reach(b));
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size() && !merged; ++j) {
                if (!boxes[i].intersects(boxes[j]) && !reaches[i].intersects(reaches[j]))
                    continue;
                boxes[i] = boxes[i].united(boxes[j]);
                reaches[i] = reach(boxes[i]);
                boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                reaches.erase(reaches.begin() + std::ptrdiff_t(j));
                merged = true;
            }
    }
    qint64 area = 0;
    for (const QRect &b : boxes)
        area += qint64(b.width()) * b.height();
    if (area * 5 > qint64(w) * h * 3)
        return {};
    return boxes;
}

} // namespace

QImage resize_lanczos(const QImage &img_in, QSize size)
{
    QImage img = to_data_format(img_in);
    if (img.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    if (img.size() == size)
        return img.copy();
    if (img.format() == QImage::Format_Grayscale8) {
        // A sparse mask: its separate parts resized each over its own reach.
        const std::vector<QRect> boxes = separate_boxes(img, size);
        if (!boxes.empty()) {
            QImage out = new_raster(size, QImage::Format_Grayscale8);
            for (const QRect &box : boxes) {
                if (box.isEmpty())
                    continue;
                QPoint at;
                // the box read in place
                const QImage view(img.constBits() + qsizetype(box.y()) * img.bytesPerLine() + box.x(),
                                  box.width(), box.height(), img.bytesPerLine(), QImage::Format_Grayscale8);
                const QImage part = resize_lanczos_part(view, box.topLeft(), img.size(), size, at);
                if (!part.isNull())
                    paste(out, part, at);
            }
            return out;
        }
    }
    const bool rgba = img.format() == QImage::Format_RGBA8888;
    if (rgba) {
        img = img.copy();
        premultiply_rgba(img);
    }
    const int ch = channels_of(img.format());
    const Extent e = nonzero_extent(img);
    int x0 = e.x0;
    int x1 = e.x1;
    if (img.width() != size.width()) {
        const Taps t = lanczos_taps(img.width(), size.width());
        QImage out = pooled_image(QSize(size.width(), img.height()), img.format());
        if (ch == 1)
            resample_rows<1>(img, out, t, e);
        else if (ch == 3)
            resample_rows<3>(img, out, t, e);
        else
            resample_rows<4>(img, out, t, e);
        img = out;
        std::tie(x0, x1) = reached(t, e.x0, e.x1);
    }
    if (img.height() != size.height()) {
        const Taps t = lanczos_taps(img.height(), size.height());
        QImage out = pooled_image(size, img.format());
        resample_columns(img, out, t, ch, e.row, x0, x1);
        img = out;
    }
    if (rgba)
        unpremultiply_rgba(img);
    return img;
}

} // namespace zentile
