#include "core/export/png_output.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QSaveFile>

namespace zentile {

void save_png_whole(const QImage &img, const QString &path)
{
    if (img.isNull())
        throw Error("no image to write to " + u8(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error("cannot write " + u8(path) + ": " + u8(file.errorString()));
    if (!img.save(&file, "PNG"))
        throw Error("cannot encode PNG " + u8(path));
    if (!file.commit())
        throw Error("cannot write " + u8(path) + ": " + u8(file.errorString()));
}

} // namespace zentile
