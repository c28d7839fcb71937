#pragma once
// Sample layouts shared by the raster operations (image_ops.cpp, lanczos.cpp).

#include <QImage>

namespace zentile {

// Bytes per pixel of a data format: 1 grey, 3 RGB, 4 RGBA.
[[nodiscard]] int channels_of(QImage::Format f);
// RGBA8888 samples premultiplied by their alpha, and back (rounded), in place.
void premultiply_rgba(QImage &img);
void unpremultiply_rgba(QImage &img);

} // namespace zentile
