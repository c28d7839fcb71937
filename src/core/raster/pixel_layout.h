#pragma once
// Sample layouts shared by the raster operations (image_ops.cpp, lanczos.cpp).

#include <QImage>

namespace zentile {

// Bytes per pixel of a data format: 1 grey, 3 RGB, 4 RGBA.
[[nodiscard]] int channels_of(QImage::Format f);
// RGBA8888 samples premultiplied by their alpha, and back (rounded), in place.
void premultiply_rgba(QImage &img);
void unpremultiply_rgba(QImage &img);

// The rows of an image to write, found once: QImage::scanLine() detaches and counts
// on every call, which threads writing rows of one image contend for.
class WritableRows
{
public:
    explicit WritableRows(QImage &img) : _bits(img.bits()), _stride(img.bytesPerLine()) {}
    [[nodiscard]] uchar *operator()(int y) const { return _bits + qsizetype(y) * _stride; }

private:
    uchar *_bits;
    qsizetype _stride;
};

} // namespace zentile
