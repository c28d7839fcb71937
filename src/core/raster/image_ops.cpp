#include "core/raster/image_ops.h"

#include "core/raster/pixel_layout.h"
#include "core/util/error.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <string>
#include <vector>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace zentile {

int channels_of(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Grayscale8:
        return 1;
    case QImage::Format_RGB888:
        return 3;
    default:
        return 4;
    }
}

namespace {

// Rounded a*b/255 as used for premultiplying.
inline uchar mul255(int a, int b)
{
    const int t = a * b + 128;
    return static_cast<uchar>((t + (t >> 8)) >> 8);
}

} // namespace

void premultiply_rgba(QImage &img)
{
    const int w = img.width();
    const WritableRows img_rows(img);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *p = img_rows(y);
            for (int x = 0; x < w; ++x, p += 4) {
                const int a = p[3];
                if (a == 255)
                    continue;
                p[0] = mul255(p[0], a);
                p[1] = mul255(p[1], a);
                p[2] = mul255(p[2], a);
            }
        }
    });
}

void unpremultiply_rgba(QImage &img)
{
    const int w = img.width();
    const WritableRows img_rows(img);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *p = img_rows(y);
            for (int x = 0; x < w; ++x, p += 4) {
                const int a = p[3];
                if (a == 255 || a == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uchar>(std::min(255, (255 * p[c] + a / 2) / a));
            }
        }
    });
}

namespace {

// img in format (3 channels RGB or 4 RGBA): grey spread over the colour channels,
// an added alpha channel opaque, an alpha channel dropped.
template <int C>
QImage to_colour(const QImage &img_in, QImage::Format format)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull() || img.format() == format)
        return img;
    const int ch = channels_of(img.format());
    QImage out = pooled_image(img.size(), format);
    const int w = img.width();
    const WritableRows out_rows(out);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.constScanLine(y);
            uchar *d = out_rows(y);
            for (int x = 0; x < w; ++x, s += ch, d += C) {
                d[0] = s[0];
                d[1] = ch == 1 ? s[0] : s[1];
                d[2] = ch == 1 ? s[0] : s[2];
                if constexpr (C == 4)
                    d[3] = 255;
            }
        }
    });
    return out;
}

QImage same_format(const QImage &src, QImage::Format f)
{
    const QImage s = to_data_format(src);
    if (s.format() == f)
        return s;
    switch (f) {
    case QImage::Format_Grayscale8:
        return to_grey(s);
    case QImage::Format_RGB888:
        return to_rgb(s);
    default:
        return to_rgba(s);
    }
}

template <typename Op>
void combine(QImage &dst, const QImage &src_in, Op op)
{
    dst = to_data_format(dst);
    if (dst.size() != src_in.size() || dst.isNull())
        return;
    const QImage src = same_format(src_in, dst.format());
    const int row_bytes = dst.width() * channels_of(dst.format());
    const WritableRows dst_rows(dst);
    for_each_row_band(dst.height(), row_bytes, [&](int y0, int y1) {
        const int n = row_bytes;
        for (int y = y0; y < y1; ++y) {
            uchar *__restrict d = dst_rows(y);
            const uchar *__restrict s = src.constScanLine(y);
            for (int i = 0; i < n; ++i)
                d[i] = op(d[i], s[i]);
        }
    });
}

// One exponential smoothing of n samples stride apart, forward then backward.
inline void exp_smooth_line(float *first, std::size_t stride, int n, float alpha)
{
    float z = first[0];
    for (int k = 0; k < n; ++k) {
        float &p = first[std::size_t(k) * stride];
        z += alpha * (p - z);
        p = z;
    }
    for (int k = n - 1; k >= 0; --k) {
        float &p = first[std::size_t(k) * stride];
        z += alpha * (p - z);
        p = z;
    }
}

void exp_blur_pass(std::vector<float> &buf, int w, int h, int channels, float alpha)
{
    // Rows, then columns.
    for_each_row_band(h, qint64(w) * channels * 4, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            float *row = &buf[std::size_t(y) * w * channels];
            for (int c = 0; c < channels; ++c)
                exp_smooth_line(row + c, std::size_t(channels), w, alpha);
        }
    });
    const int row_len = w * channels;
    for_each_row_band(row_len, qint64(h) * 4, [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i)
            exp_smooth_line(&buf[std::size_t(i)], std::size_t(row_len), h, alpha);
    });
}

} // namespace

QImage to_data_format(const QImage &img)
{
    switch (img.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGBA8888:
        return img;
    case QImage::Format_Invalid:
        return {};
    default:
        return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    }
}

QImage new_raster(QSize size, QImage::Format format, RasterFill fill)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    QImage img = pooled_image(size, format);
    if (img.isNull())
        return {};
    const int ch = channels_of(format);
    const int w = size.width();
    const WritableRows img_rows(img);
    for_each_row_band(size.height(), qint64(w) * ch, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *p = img_rows(y);
            if (ch == 1) {
                std::memset(p, fill.c[0], std::size_t(w));
                continue;
            }
            for (int x = 0; x < w; ++x, p += ch)
                std::memcpy(p, fill.c.data(), std::size_t(ch));
        }
    });
    return img;
}

QImage to_grey(const QImage &img_in)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull() || img.format() == QImage::Format_Grayscale8)
        return img;
    const int ch = channels_of(img.format());
    QImage out = pooled_image(img.size(), QImage::Format_Grayscale8);
    const int w = img.width();
    const WritableRows out_rows(out);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        const int n = w;
        const int c = ch;
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.constScanLine(y);
            uchar *d = out_rows(y);
            for (int x = 0; x < n; ++x, s += c)
                d[x] = static_cast<uchar>((s[0] * 19595 + s[1] * 38470 + s[2] * 7471 + 0x8000) >> 16);
        }
    });
    return out;
}

QImage to_rgb(const QImage &img_in)
{
    return to_colour<3>(img_in, QImage::Format_RGB888);
}

QImage to_rgba(const QImage &img_in)
{
    return to_colour<4>(img_in, QImage::Format_RGBA8888);
}

QImage alpha_channel(const QImage &img_in)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull())
        return img;
    if (img.format() != QImage::Format_RGBA8888)
        return new_raster(img.size(), QImage::Format_Grayscale8, RasterFill::grey(255));
    QImage out = pooled_image(img.size(), QImage::Format_Grayscale8);
    const int w = img.width();
    const WritableRows out_rows(out);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.constScanLine(y);
            uchar *d = out_rows(y);
            const int n = w;
            for (int x = 0; x < n; ++x)
                d[x] = s[std::size_t(x) * 4 + 3];
        }
    });
    return out;
}


void lighten(QImage &dst, const QImage &src)
{
    combine(dst, src, [](uchar a, uchar b) { return a > b ? a : b; });
}

namespace {

// The part of dst that src placed at `at` covers; empty when either is null. `op`
// names the operation in the error for images that are not grey.
QRect placed_area(QImage &dst, const QImage &src, QPoint at, const char *op)
{
    if (dst.isNull() || src.isNull())
        return {};
    if (dst.format() != QImage::Format_Grayscale8 || src.format() != QImage::Format_Grayscale8)
        throw Error(std::string(op) + " takes grey images");
    return QRect(at, src.size()) & dst.rect();
}

// dst_bits: dst.bits(), taken once (it detaches)
void lighten_rows(uchar *dst_bits, qsizetype dst_stride, const QImage &src, QPoint at, const QRect &r, int y0,
                  int y1)
{
    const int n = r.width();
    // rows by their strides: scanLine() per row costs more than a narrow row's work
    const uchar *const src_bits = src.constBits();
    const qsizetype src_stride = src.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        const uchar *__restrict s = src_bits + (y - at.y()) * src_stride + (r.x() - at.x());
        uchar *__restrict d = dst_bits + y * dst_stride + r.x();
        int i = 0;
#if defined(__x86_64__) && defined(__SSE2__)
        for (; i + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_max_epu8(a, b));
        }
#endif
        for (; i < n; ++i)
            d[i] = d[i] > s[i] ? d[i] : s[i];
    }
}

} // namespace

void lighten_at(QImage &dst, const QImage &src, QPoint at)
{
    const QRect r = placed_area(dst, src, at, "lighten_at");
    if (r.isEmpty())
        return;
    uchar *const bits = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    for_each_row_band(r.height(), r.width(),
                      [&](int b0, int b1) { lighten_rows(bits, stride, src, at, r, r.y() + b0, r.y() + b1); });
}

void lighten_all_at(QImage &dst, const std::vector<std::pair<QImage, QPoint>> &parts)
{
    std::vector<QRect> areas;
    areas.reserve(parts.size());
    qint64 pixels = 0;
    QRect reach;
    for (const auto &[grey, at] : parts) {
        areas.push_back(placed_area(dst, grey, at, "lighten_at"));
        pixels += qint64(areas.back().width()) * areas.back().height();
        reach |= areas.back();
    }
    if (pixels == 0)
        return;
    uchar *const bits = dst.bits();
    const qsizetype stride = dst.bytesPerLine();
    const int h = reach.height();
    // rows of dst that stay in a core's cache while every part crosses them
    const int rows = int(std::clamp<qsizetype>((qsizetype(1) << 17) / std::max<qsizetype>(stride, 1), 1, 256));
    for_each_row_band(h, pixels / h + 1, [&](int b0, int b1) {
        for (int y0 = reach.top() + b0; y0 < reach.top() + b1; y0 += rows) {
            const int y1 = std::min(reach.top() + b1, y0 + rows);
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const QRect &r = areas[i];
                const int from = std::max(y0, r.top());
                const int to = std::min(y1, r.bottom() + 1);
                if (!r.isEmpty() && from < to)
                    lighten_rows(bits, stride, parts[i].first, parts[i].second, r, from, to);
            }
        }
    });
}

namespace {

inline uchar multiplied(uchar a, uchar b)
{
    return static_cast<uchar>(int(a) * int(b) / 255);
}

} // namespace

void multiply(QImage &dst, const QImage &src)
{
    combine(dst, src, multiplied);
}

void multiply_at(QImage &dst, const QImage &src, QPoint at)
{
    const QRect r = placed_area(dst, src, at, "multiply_at");
    if (r.isEmpty())
        return;
    const int n = r.width();
    uchar *const dst_bits = dst.bits();
    const qsizetype dst_stride = dst.bytesPerLine();
    const uchar *const src_bits = src.constBits();
    const qsizetype src_stride = src.bytesPerLine();
    for_each_row_band(r.height(), n, [&](int b0, int b1) {
        for (int y = r.y() + b0; y < r.y() + b1; ++y) {
            const uchar *__restrict s = src_bits + (y - at.y()) * src_stride + (r.x() - at.x());
            uchar *__restrict d = dst_bits + y * dst_stride + r.x();
            for (int i = 0; i < n; ++i)
                d[i] = multiplied(d[i], s[i]);
        }
    });
}

QImage crop(const QImage &img_in, QRect box, RasterFill fill)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull() || box.width() <= 0 || box.height() <= 0)
        return {};
    if (box == img.rect())
        return img.copy();
    QImage out = new_raster(box.size(), img.format(), fill);
    paste(out, img, -box.topLeft());
    return out;
}

void paste(QImage &dst, const QImage &src_in, QPoint at)
{
    dst = to_data_format(dst);
    if (dst.isNull() || src_in.isNull())
        return;
    const QRect area = dst.rect().intersected(QRect(at, src_in.size()));
    if (area.isEmpty())
        return;
    const QImage src = same_format(src_in, dst.format());
    const int ch = channels_of(dst.format());
    const std::size_t bytes = std::size_t(area.width()) * ch;
    const WritableRows dst_rows(dst);
    for_each_row_band(area.height(), qint64(bytes), [&](int r0, int r1) {
        for (int r = r0; r < r1; ++r) {
            const int y = area.top() + r;
            std::memcpy(dst_rows(y) + std::size_t(area.left()) * ch,
                        src.constScanLine(y - at.y()) + std::size_t(area.left() - at.x()) * ch, bytes);
        }
    });
}

QImage alpha_composite(const QImage &dst_in, const QImage &src_in)
{
    QImage out = to_rgba(dst_in).copy();
    const QImage src = to_rgba(src_in);
    if (out.size() != src.size())
        return out;
    const int w = out.width();
    const WritableRows out_rows(out);
    for_each_row_band(out.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *d = out_rows(y);
            const uchar *s = src.constScanLine(y);
            for (int x = 0; x < w; ++x, d += 4, s += 4) {
                const double sa = s[3] / 255.0;
                const double da = d[3] / 255.0;
                const double oa = sa + da * (1.0 - sa);
                if (oa <= 0.0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const double v = (s[c] * sa + d[c] * da * (1.0 - sa)) / oa;
                    d[c] = static_cast<uchar>(std::lround(std::clamp(v, 0.0, 255.0)));
                }
                d[3] = static_cast<uchar>(std::lround(oa * 255.0));
            }
        }
    });
    return out;
}

QImage composite_through_mask(const QImage &a_in, const QImage &b_in, const QImage &mask_in)
{
    const QImage a = to_data_format(a_in);
    const QImage b = same_format(b_in, a.format());
    const QImage m = to_grey(mask_in);
    if (a.isNull() || a.size() != b.size() || a.size() != m.size())
        return a;
    QImage out = pooled_image(a.size(), a.format());
    const int ch = channels_of(a.format());
    const int w = a.width();
    const WritableRows out_rows(out);
    for_each_row_band(a.height(), qint64(w) * ch, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *pa = a.constScanLine(y);
            const uchar *pb = b.constScanLine(y);
            const uchar *pm = m.constScanLine(y);
            uchar *d = out_rows(y);
            for (int x = 0; x < w; ++x) {
                const int mv = pm[x];
                for (int c = 0; c < ch; ++c) {
                    const std::size_t i = std::size_t(x) * ch + c;
                    d[i] = static_cast<uchar>((pa[i] * mv + pb[i] * (255 - mv) + 127) / 255);
                }
            }
        }
    });
    return out;
}

QImage with_alpha(const QImage &img, const QImage &alpha_in)
{
    QImage out = to_rgba(img);
    (void)out.bits(); // detached here, not in the bands
    const QImage alpha = to_grey(alpha_in);
    if (out.isNull() || alpha.size() != out.size())
        return out;
    const int w = out.width();
    const WritableRows out_rows(out);
    for_each_row_band(out.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *d = out_rows(y);
            const uchar *s = alpha.constScanLine(y);
            for (int x = 0; x < w; ++x)
                d[std::size_t(x) * 4 + 3] = s[x];
        }
    });
    return out;
}

QImage with_alpha(const QImage &img, uchar alpha)
{
    QImage out = to_rgba(img);
    (void)out.bits(); // detached here, not in the bands
    const int w = out.width();
    const WritableRows out_rows(out);
    for_each_row_band(out.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *d = out_rows(y);
            for (int x = 0; x < w; ++x)
                d[std::size_t(x) * 4 + 3] = alpha;
        }
    });
    return out;
}

QImage flip_horizontal(const QImage &img_in)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull())
        return img;
    QImage out = pooled_image(img.size(), img.format());
    const int ch = channels_of(img.format());
    const int w = img.width();
    const WritableRows out_rows(out);
    for_each_row_band(img.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = img.constScanLine(y);
            uchar *d = out_rows(y);
            for (int x = 0; x < w; ++x)
                std::memcpy(d + std::size_t(w - 1 - x) * ch, s + std::size_t(x) * ch, std::size_t(ch));
        }
    });
    return out;
}

QImage flip_vertical(const QImage &img_in)
{
    const QImage img = to_data_format(img_in);
    if (img.isNull())
        return img;
    QImage out = pooled_image(img.size(), img.format());
    const std::size_t bytes = std::size_t(img.width()) * channels_of(img.format());
    const int h = img.height();
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(h - 1 - y), img.constScanLine(y), bytes);
    return out;
}

QImage blur(const QImage &img_in, double radius, bool two_pass)
{
    QImage img = to_data_format(img_in).copy();
    if (img.isNull() || !(radius > 0.0))
        return img;
    const bool rgba = img.format() == QImage::Format_RGBA8888;
    if (rgba)
        premultiply_rgba(img);
    const int ch = channels_of(img.format());
    const int w = img.width();
    const int h = img.height();
    std::vector<float> buf(std::size_t(w) * h * ch);
    for (int y = 0; y < h; ++y) {
        const uchar *s = img.constScanLine(y);
        float *d = &buf[std::size_t(y) * w * ch];
        for (int i = 0; i < w * ch; ++i)
            d[i] = s[i];
    }
    const double r = two_pass ? radius * 0.5 : radius;
    // A fully set pixel falls below 2/255 at the radius's distance.
    const float alpha = float(1.0 - std::pow(2.0 / 255.0, 1.0 / r));
    exp_blur_pass(buf, w, h, ch, alpha);
    if (two_pass)
        exp_blur_pass(buf, w, h, ch, alpha);
    for (int y = 0; y < h; ++y) {
        uchar *d = img.scanLine(y);
        const float *s = &buf[std::size_t(y) * w * ch];
        for (int i = 0; i < w * ch; ++i)
            d[i] = static_cast<uchar>(std::clamp(std::lround(s[i]), 0L, 255L));
    }
    if (rgba)
        unpremultiply_rgba(img);
    return img;
}

} // namespace zentile
