#include "ui/common/prepared_images.h"

#include <QFileInfo>

#include <deque>
#include <mutex>

namespace zentile {

namespace {

struct Prepared
{
    QString path;
    PreparedKind kind;
    FileStamp stamp;
    std::vector<QImage> levels;
};

bool same(const FileStamp &a, const FileStamp &b)
{
    return a.size == b.size && a.modified == b.modified;
}

constexpr std::size_t kKeptMax = 8; // a refresh of the studio maps is six
std::mutex kept_mutex;
std::deque<Prepared> kept; // the newest last

} // namespace

FileStamp file_stamp(const QString &path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

void keep_prepared_image(const QString &path, PreparedKind kind, QImage pixels, const FileStamp &read)
{
    if (pixels.isNull())
        return;
    std::vector<QImage> levels;
    levels.push_back(std::move(pixels));
    keep_prepared_levels(path, kind, std::move(levels), read);
}

QImage take_prepared_image(const QString &path, PreparedKind kind)
{
    std::vector<QImage> levels = take_prepared_levels(path, kind);
    return levels.empty() ? QImage() : std::move(levels.front());
}

void keep_prepared_levels(const QString &path, PreparedKind kind, std::vector<QImage> levels,
                          const FileStamp &read)
{
    if (levels.empty() || levels.front().isNull())
        return;
    Prepared p{path, kind, read, std::move(levels)};
    const std::lock_guard lock(kept_mutex);
    kept.push_back(std::move(p));
    while (kept.size() > kKeptMax)
        kept.pop_front();
}

std::vector<QImage> take_prepared_levels(const QString &path, PreparedKind kind)
{
    const FileStamp now = file_stamp(path);
    const std::lock_guard lock(kept_mutex);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->path == path && it->kind == kind) {
            std::vector<QImage> levels;
            if (same(it->stamp, now))
                levels = std::move(it->levels);
            kept.erase(std::next(it).base());
            return levels;
        }
    return {};
}

bool has_prepared(const QString &path, PreparedKind kind)
{
    const FileStamp now = file_stamp(path);
    const std::lock_guard lock(kept_mutex);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->path == path && it->kind == kind)
            return !it->levels.empty() && same(it->stamp, now);
    return false;
}

} // namespace zentile
