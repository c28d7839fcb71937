#pragma once
// Texture pixels read ahead of their upload, on a worker: the GUI thread's next
// upload of the same unchanged file (same size and time) takes them instead of
// reading the file. Any thread.

#include <QDateTime>
#include <QImage>
#include <QString>

#include <vector>

namespace zentile {

// What the pixels were made for: the same file uploads differently per kind.
enum class PreparedKind { Rgba, Grey, Label };

// A file's size and time, taken before its pixels are read: a file written again
// while it was read does not match its pixels' stamp.
struct FileStamp
{
    qint64 size = 0;
    QDateTime modified;
};
[[nodiscard]] FileStamp file_stamp(const QString &path);

void keep_prepared_image(const QString &path, PreparedKind kind, QImage pixels, const FileStamp &read);
// The pixels kept for path and kind while the file is unchanged, once; else null.
[[nodiscard]] QImage take_prepared_image(const QString &path, PreparedKind kind);

// The same for a texture's levels (level 0 first).
void keep_prepared_levels(const QString &path, PreparedKind kind, std::vector<QImage> levels,
                          const FileStamp &read);
// The levels kept for path and kind while the file is unchanged, once; else none.
[[nodiscard]] std::vector<QImage> take_prepared_levels(const QString &path, PreparedKind kind);
// Whether pixels are kept for path and kind while the file is unchanged (none taken).
[[nodiscard]] bool has_prepared(const QString &path, PreparedKind kind);

} // namespace zentile
