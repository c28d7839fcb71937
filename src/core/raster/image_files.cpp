#include "core/raster/image_files.h"

#include "core/raster/image_ops.h"
#include "core/raster/png_encoder.h"
#include "core/util/error.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QImageReader>
#include <QBuffer>

#include <mutex>

namespace zentile {

namespace {

constexpr int kReadLimitMb = 1024;

void raise_read_limit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() < kReadLimitMb)
            QImageReader::setAllocationLimit(kReadLimitMb);
    });
}

} // namespace

QImage read_image_file(const QString &path, QString *error)
{
    raise_read_limit();
    QImageReader reader(path);
    const QImage img = reader.read();
    if (img.isNull() && error)
        *error = reader.errorString();
    return to_data_format(img);
}

namespace {

QByteArray png_bytes(const QImage &img, PngAlpha alpha)
{
    if (img.isNull())
        throw Error("cannot write a null image");
    QByteArray png = encode_png(img, alpha);
    if (png.isEmpty()) {
        // Formats the encoder leaves to Qt (indexed, mono, 16-bit, float).
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !img.save(&buffer, "PNG"))
            throw Error("cannot encode the image");
    }
    return png;
}

void write_png(const QImage &img, const QString &path, PngAlpha alpha, FileSync sync = FileSync::ToDisk)
{
    if (img.isNull())
        throw Error("cannot write the image " + u8(path));
    QByteArray png;
    try {
        png = png_bytes(img, alpha);
    } catch (const Error &) {
        throw Error("cannot write the image " + u8(path));
    }
    write_png_bytes(png, path, sync);
}

} // namespace

QByteArray png_file_bytes(const QImage &img)
{
    return png_bytes(img, PngAlpha::AsFormat);
}

void write_png_bytes(const QByteArray &png, const QString &path, FileSync sync)
{
    try {
        write_file_atomic(path, std::string_view(png.constData(), static_cast<size_t>(png.size())), sync);
    } catch (const Error &e) {
        throw Error("cannot write the image " + u8(path) + ": " + e.what());
    }
}

void write_png_file_with_alpha(const QImage &img, const QImage &alpha, const QString &path)
{
    const QByteArray png = img.isNull() ? QByteArray() : encode_png_with_alpha(img, alpha);
    if (png.isEmpty())
        throw Error("cannot write the image " + u8(path));
    write_png_bytes(png, path);
}

void write_placed_png_file(const QImage &box, QPoint at, QSize frame, const QString &path)
{
    const QByteArray png = encode_png_placed(box, at, frame);
    if (png.isEmpty()) // an empty frame
        throw Error("cannot write the image " + u8(path));
    write_png_bytes(png, path);
}

void write_png_file(const QImage &img, const QString &path, FileSync sync)
{
    write_png(img, path, PngAlpha::AsFormat, sync);
}

void write_opaque_rgba_png_file(const QImage &img, const QString &path)
{
    if (img.format() == QImage::Format_RGB888)
        write_png(img, path, PngAlpha::Opaque);
    else
        write_png(to_rgba(img), path, PngAlpha::AsFormat);
}

} // namespace zentile
