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
    QImage pixels;
};

constexpr std::size_t kKeptMax = 8; // a refresh of the studio maps is six
std::mutex kept_mutex;
std::deque<Prepared> kept; // the newest last

} // namespace

void keep_prepared_image(const QString &path, PreparedKind kind, QImage pixels)
{
    if (pixels.isNull())
        return;
    const QFileInfo info(path);
    Prepared p{path, kind, info.size(), info.lastModified(), std::move(pixels)};
    const std::lock_guard lock(kept_mutex);
    kept.push_back(std::move(p));
    while (kept.size() > kKeptMax)
        kept.pop_front();
}

QImage take_prepared_image(const QString &path, PreparedKind kind)
{
    const QFileInfo info(path);
    const std::lock_guard lock(kept_mutex);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->path == path && it->kind == kind) {
            QImage pixels;
            if (it->size == info.size() && it->modified == info.lastModified())
                pixels = std::move(it->pixels);
            kept.erase(std::next(it).base());
            return pixels;
        }
    return {};
}

} // namespace zentile
