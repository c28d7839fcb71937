#pragma once
// The PNG encoder behind write_png_file: 8-bit grey, RGB and RGBA images encoded
// with zlib in independent row bands on all cores (one zlib stream, bands joined by
// sync flushes), each row "Up"-filtered. The colour type follows the image format
// as Qt's own writer chooses it (grey for Grayscale8, RGBA for formats with an
// alpha channel, else RGB), so every reader decodes the same pixels.

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>

namespace zentile {

// What to write for an image without an alpha channel.
enum class PngAlpha { AsFormat, Opaque };

// The PNG bytes of img; an empty array when img is null or in a format this encoder
// does not write (indexed, mono, 16-bit and float formats: Qt's writer handles
// those). With PngAlpha::Opaque an RGB888 image is written as RGBA with alpha 255,
// the file to_rgba(img) gives, without converting it first. Throws std::bad_alloc.
// Any thread.
[[nodiscard]] QByteArray encode_png(const QImage &img, PngAlpha alpha = PngAlpha::AsFormat);

// The PNG bytes of with_alpha(img, alpha) (img's colours, alpha as the fourth
// channel when of img's size), without making that image. Any thread.
[[nodiscard]] QByteArray encode_png_with_alpha(const QImage &img, const QImage &alpha);

// The PNG bytes of a frame-sized image holding `box` at `at` (cut to the frame) and 0
// in every channel elsewhere, without making that image: what encode_png gives for
// it, in the colour type of box's data format (grey without a box). The rows and
// bands outside the box cost next to nothing. Empty for an empty frame. Any thread.
[[nodiscard]] QByteArray encode_png_placed(const QImage &box, QPoint at, QSize frame);

} // namespace zentile
