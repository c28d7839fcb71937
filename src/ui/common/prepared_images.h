#pragma once
// Texture pixels read ahead of their upload, on a worker: the GUI thread's next
// upload of the same unchanged file (same size and time) takes them instead of
// reading the file. Any thread.

#include <QImage>
#include <QString>

namespace zentile {

// What the pixels were made for: the same file uploads differently per kind.
enum class PreparedKind { Rgba, Grey, Label };

void keep_prepared_image(const QString &path, PreparedKind kind, QImage pixels);
// The pixels kept for path and kind while the file is unchanged, once; else null.
[[nodiscard]] QImage take_prepared_image(const QString &path, PreparedKind kind);

} // namespace zentile
