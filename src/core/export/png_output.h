#pragma once
// PNG files of the export, written whole or not at all.

#include <QImage>
#include <QString>

namespace zentile {

// Writes img as PNG through a temporary file renamed over path; an old file stays
// when writing fails. Throws zentile::Error naming the file. Any thread.
void save_png_whole(const QImage &img, const QString &path);

} // namespace zentile
