#pragma once
// Reading and writing raster files. Qt refuses to decode images above 128 MB by
// default, which an 8192-pixel RGBA texture passes; reads here allow up to 1 GB
// (16384 x 16384 RGBA) and refuse larger ones.

#include "core/util/text_output.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

namespace zentile {

// The image in the file, in data format (see to_data_format); a null image when the
// file is missing, unreadable or would decode to more than 1 GB, and then the
// reader's message in *error when given. Any thread.
[[nodiscard]] QImage read_image_file(const QString &path, QString *error = nullptr);

// Writes img as PNG whole or not at all (an earlier file stays on failure).
// Throws zentile::Error naming the file. Any thread.
void write_png_file(const QImage &img, const QString &path, FileSync sync = FileSync::ToDisk);
// The same with an opaque alpha channel added to an RGB888 image (the file of
// write_png_file(to_rgba(img), path), without the conversion).
void write_opaque_rgba_png_file(const QImage &img, const QString &path);
// write_png_file(with_alpha(img, alpha), path) without making that image.
void write_png_file_with_alpha(const QImage &img, const QImage &alpha, const QString &path);
// The bytes write_png_file writes for img. Throws like it (the path aside).
[[nodiscard]] QByteArray png_file_bytes(const QImage &img);
// Writes PNG bytes to path whole or not at all. Throws zentile::Error naming the file.
void write_png_bytes(const QByteArray &png, const QString &path, FileSync sync = FileSync::ToDisk);
// Writes the frame-sized image holding box at `at` and 0 in every channel elsewhere
// (in box's data format; grey without a box) without making it. Throws like
// write_png_file.
void write_placed_png_file(const QImage &box, QPoint at, QSize frame, const QString &path);

} // namespace zentile
