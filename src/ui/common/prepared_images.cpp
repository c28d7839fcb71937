#include "ui/common/prepared_images.h"

#include <QDateTime>
#include <QFileInfo>

#include <deque>
#include <mutex>

namespace zentile {

namespace {

struct Prepared
{
    QString path;
    PreparedKind kind;
    qint64 size = 0;
    QDateTime modified;
    std::vector<QImage> levels;
};

constexpr std::size_t kKeptMax = 8; // a refresh of the studio maps is six
std::mutex kept_mutex;
std::deque<Prepared> kept; // the newest last

} // namespace

void keep_prepared_image(const QString &path, PreparedKind kind, QImage pixels)
{
    if (pixels.isNull())
        return;
    std::vector<QImage> levels;
    levels.push_back(std::move(pixels));
    keep_prepared_levels(path, kind, std::move(levels));
}

QImage take_prepared_image(const QString &path, PreparedKind kind)
{
    std::vector<QImage> levels = take_prepared_levels(path, kind);
    return levels.empty() ? QImage() : std::move(levels.front());
}

void keep_prepared_levels(const QString &path, PreparedKind kind, std::vector<QImage> levels)
{
    if (levels.empty() || levels.front().isNull())
        return;
    const QFileInfo info(path);
    Prepared p{path, kind, info.size(), info.lastModified(), std::move(levels)};
    const std::lock_guard lock(kept_mutex);
    kept.push_back(std::move(p));
    while (kept.size() > kKeptMax)
        kept.pop_front();
}

std::vector<QImage> take_prepared_levels(const QString &path, PreparedKind kind)
{
    const QFileInfo info(path);
    const std::lock_guard lock(kept_mutex);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->path == path && it->kind == kind) {
            std::vector<QImage> levels;
            if (it->size == info.size() && it->modified == info.lastModified())
                levels = std::move(it->levels);
            kept.erase(std::next(it).base());
            return levels;
        }
    return {};
}

} // namespace zentile
