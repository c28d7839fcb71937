#pragma once
// Image operations on QImage in the three data formats: Grayscale8 (masks),
// RGB888 and RGBA8888 (straight alpha). Each operation exists once here; large
// images are processed in row bands on all cores. Every function is reentrant and
// may run on any thread.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <utility>
#include <vector>

namespace zentile {

// The value a new raster starts with, per channel (grey uses the first, RGB the
// first three, RGBA all four).
struct RasterFill
{
    std::array<uchar, 4> c{0, 0, 0, 0};

    // 0 in every channel: black grey, black RGB, transparent RGBA.
    [[nodiscard]] static constexpr RasterFill zero() { return {}; }
    // Opaque black: (0, 0, 0, 255) for RGBA, black otherwise.
    [[nodiscard]] static constexpr RasterFill opaque_black() { return {{0, 0, 0, 255}}; }
    [[nodiscard]] static constexpr RasterFill grey(uchar v) { return {{v, v, v, 255}}; }
};

// The image in one of the three data formats: kept when already Grayscale8, RGB888
// or RGBA8888; otherwise RGBA8888 when it has an alpha channel, else RGB888.
[[nodiscard]] QImage to_data_format(const QImage &img);

// A new image of the given size and data format, every pixel the fill.
[[nodiscard]] QImage new_raster(QSize size, QImage::Format format, RasterFill fill = {});

// 8-bit grey by ITU-R 601-2: (R*19595 + G*38470 + B*7471 + 0x8000) >> 16; alpha ignored.
[[nodiscard]] QImage to_grey(const QImage &img);
// RGB888 (grey copied into R, G, B; alpha dropped) and RGBA8888 (opaque unless the
// image has alpha) conversions.
[[nodiscard]] QImage to_rgb(const QImage &img);
[[nodiscard]] QImage to_rgba(const QImage &img);
// The alpha channel as a grey image (255 everywhere when the image has none).
[[nodiscard]] QImage alpha_channel(const QImage &img);

// Lanczos-3 resampling, separable (horizontal pass first), support scaled by the
// reduction factor, 8-bit fixed-point accumulation. RGBA is resampled premultiplied.
// Returns a copy in data format when the size is unchanged; a null image for an empty
// target size.
[[nodiscard]] QImage resize_lanczos(const QImage &img, QSize size);

// resize_lanczos of a grey image of size `frame` that is 0 outside the box `part`
// placed at `at`, computed over the box's reach only: the same bytes, cut to the
// part of the result that can be non-zero. Gives that part and its place in the
// result (`out_at`); a null image when nothing is non-zero.
[[nodiscard]] QImage resize_lanczos_part(const QImage &part, QPoint at, QSize frame, QSize size,
                                         QPoint &out_at);

// Lightens dst with src placed at `at` (both grey; parts outside dst are dropped).
void lighten_at(QImage &dst, const QImage &src, QPoint at);
// lighten_at of every (grey, at) in one pass over dst, a few rows at a time: the same
// bytes as one after another, with dst's rows read once.
void lighten_all_at(QImage &dst, const std::vector<std::pair<QImage, QPoint>> &parts);

// Per pixel and channel, in place: dst = max(dst, src) / floor(dst * src / 255).
// Both images must have the same size; src is brought to dst's format first.
void lighten(QImage &dst, const QImage &src);
void multiply(QImage &dst, const QImage &src);
// multiply with src placed at `at` (both grey; parts outside dst are dropped).
void multiply_at(QImage &dst, const QImage &src, QPoint at);

// The box of img (exclusive right/bottom), in img's data format; pixels of the box
// outside img take the fill (0 unless given).
[[nodiscard]] QImage crop(const QImage &img, QRect box, RasterFill fill = {});

// Replaces the covered pixels of dst in every channel by src (converted to dst's
// format) with src's top-left at `at`; parts outside dst are dropped.
void paste(QImage &dst, const QImage &src, QPoint at);

// Straight-alpha "over" of src onto dst (both RGBA8888 of one size): the result.
[[nodiscard]] QImage alpha_composite(const QImage &dst, const QImage &src);
// Per pixel: a where mask is 255, b where it is 0, blended in between (a, b of one
// size and format; mask grey of that size). Rounds as (a*m + b*(255-m) + 127) / 255.
[[nodiscard]] QImage composite_through_mask(const QImage &a, const QImage &b, const QImage &mask);

// RGBA8888 copy of img whose alpha is the grey image (same size) or the constant.
[[nodiscard]] QImage with_alpha(const QImage &img, const QImage &alpha);
[[nodiscard]] QImage with_alpha(const QImage &img, uchar alpha);

[[nodiscard]] QImage flip_horizontal(const QImage &img);
[[nodiscard]] QImage flip_vertical(const QImage &img);

// Exponential blur (forward and backward passes on both axes) of radius r pixels;
// the colour channels of RGBA are blurred premultiplied. `two_pass` runs it twice
// at half the radius (smoother, the high-quality form). r <= 0 returns a copy.
[[nodiscard]] QImage blur(const QImage &img, double radius, bool two_pass = false);

} // namespace zentile
