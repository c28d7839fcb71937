#include "core/raster/image_files.h"

#include "core/raster/image_ops.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include <QImageReader>
#include <QSaveFile>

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

QImage read_image_file(const QString &path)
{
    raise_read_limit();
    QImageReader reader(path);
    const QImage img = reader.read();
    return to_data_format(img);
}

void write_png_file(const QImage &img, const QString &path)
{
    QSaveFile file(path);
    if (img.isNull() || !file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG") || !file.commit())
        throw Error("cannot write the image " + u8(path));
}

} // namespace zentile
