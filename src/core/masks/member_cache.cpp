#include "core/masks/member_cache.h"

#include "core/masks/group_mask.h"
#include "core/raster/image_files.h"
#include "core/util/log.h"
#include "core/util/parallel_for.h"

#include <QFileInfo>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zentile {

namespace {

std::size_t bytes_of(const PlacedImage &part)
{
    return part.image.isNull() ? 64 : std::size_t(part.image.sizeInBytes()) + 64;
}

} // namespace

MemberCache::MemberCache(std::size_t budget_bytes) : _budget(budget_bytes) {}

MemberCache::~MemberCache()
{
    {
        const std::lock_guard lock(_mutex);
        _stop = true;
        _jobs.clear(); // files of a document that is gone
    }
    _files_changed.notify_all();
    for (std::thread &t : _writers)
        t.join();
}

PlacedImage MemberCache::get(const std::string &key, const Render &render)
{
    std::unique_lock lock(_mutex);
    for (;;) {
        const auto it = _entries.find(key);
        if (it == _entries.end())
            break;
        if (it->second.ready) {
            _lru.splice(_lru.begin(), _lru, it->second.lru);
            ++_hits;
            return it->second.part;
        }
        _rendered.wait(lock);
    }
    Entry &pending = _entries[key];
    _lru.push_front(key);
    pending.lru = _lru.begin();
    lock.unlock();

    PlacedImage part;
    try {
        part = render();
    } catch (...) {
        lock.lock();
        const auto it = _entries.find(key);
        _lru.erase(it->second.lru);
        _entries.erase(it);
        lock.unlock();
        _rendered.notify_all();
        throw;
    }

    lock.lock();
    ++_renders;
    Entry &e = _entries[key];
    e.part = part;
    e.bytes = bytes_of(part);
    e.ready = true;
    _bytes += e.bytes;
    _evict_locked();
    lock.unlock();
    _rendered.notify_all();
    return part;
}

void MemberCache::_evict_locked()
{
    // Oldest first; members still rendering stay.
    auto it = _lru.end();
    while (_bytes > _budget && it != _lru.begin()) {
        --it;
        const auto e = _entries.find(*it);
        if (e == _entries.end() || !e->second.ready)
            continue;
        _bytes -= e->second.bytes;
        _entries.erase(e);
        it = _lru.erase(it);
    }
}

void MemberCache::clear()
{
    const std::lock_guard lock(_mutex);
    for (auto it = _entries.begin(); it != _entries.end();) {
        if (it->second.ready) {
            _bytes -= it->second.bytes;
            _lru.erase(it->second.lru);
            it = _entries.erase(it);
        } else {
            ++it;
        }
    }
    _written.clear();
}

std::size_t MemberCache::bytes() const
{
    const std::lock_guard lock(_mutex);
    return _bytes;
}

std::size_t MemberCache::members() const
{
    const std::lock_guard lock(_mutex);
    return _entries.size();
}

std::size_t MemberCache::renders() const
{
    const std::lock_guard lock(_mutex);
    return _renders;
}

std::size_t MemberCache::hits() const
{
    const std::lock_guard lock(_mutex);
    return _hits;
}

bool MemberCache::_current_locked(const std::string &key, const QString &path) const
{
    const auto it = _written.find(path);
    if (it == _written.end() || it->second.key != key)
        return false;
    const QFileInfo fi(path);
    return fi.exists() && fi.size() == it->second.size && fi.lastModified() == it->second.modified;
}

void MemberCache::_note_written(const std::string &key, const QString &path, const QImage &image)
{
    const QFileInfo fi(path);
    const std::lock_guard lock(_mutex);
    Written &w = _written[path];
    w.key = key;
    w.image = image;
    w.size = fi.exists() ? fi.size() : -1;
    w.modified = fi.lastModified();
}

void MemberCache::write_file(const std::string &key, const PlacedImage &part, const QString &path)
{
    if (part.isNull())
        return;
    // the file checked without the lock: renders wait on it
    std::optional<Written> record;
    {
        const std::lock_guard lock(_mutex);
        const auto it = _written.find(path);
        if (it != _written.end() && it->second.key == key)
            record = it->second;
    }
    if (record) {
        const QFileInfo fi(path);
        if (fi.exists() && fi.size() == record->size && fi.lastModified() == record->modified)
            return;
    }
    {
        const std::lock_guard lock(_mutex);
        for (FileJob &job : _jobs)
            if (job.path == path) {
                job = {key, part, path};
                return;
            }
        // a path is never written by two threads at once
        for (const QString &p : _in_progress)
            if (p == path) {
                _jobs.push_back({key, part, path});
                return;
            }
        _jobs.push_back({key, part, path});
        constexpr std::size_t kWriters = 2;
        if (_writers.size() < std::min(kWriters, _jobs.size() + std::size_t(_writing)))
            _writers.emplace_back([this] { _write_files(); });
    }
    _files_changed.notify_all();
}

void MemberCache::write_if_changed(const QImage &img, const QString &path)
{
    {
        const std::lock_guard lock(_mutex);
        const auto it = _written.find(path);
        if (it != _written.end() && !it->second.image.isNull() && it->second.image == img &&
            _current_locked(it->second.key, path))
            return;
    }
    write_png_file(img, path, FileSync::RenameOnly); // a preview file, read back by this program
    _note_written(std::string("image"), path, img);
}

std::shared_ptr<void> MemberCache::hold_files()
{
    {
        const std::lock_guard lock(_mutex);
        ++_holds;
    }
    return std::shared_ptr<void>(this, [](MemberCache *cache) {
        {
            const std::lock_guard lock(cache->_mutex);
            --cache->_holds;
        }
        cache->_files_changed.notify_all();
    });
}

void MemberCache::drop_files()
{
    std::unique_lock lock(_mutex);
    _jobs.clear();
    _files_changed.wait(lock, [&] { return _writing == 0; });
}

void MemberCache::wait_files()
{
    std::unique_lock lock(_mutex);
    _files_changed.wait(lock, [&] { return _jobs.empty() && _writing == 0; });
}

void MemberCache::_write_files()
{
    // Behind the sites' work: one core each, below the threads that render.
    const OneThreadBands one_thread;
    (void)setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    std::unique_lock lock(_mutex);
    for (;;) {
        auto next = _jobs.end();
        _files_changed.wait(lock, [&] {
            if (_stop)
                return true;
            if (_holds > 0)
                return false;
            // the oldest job whose path no other thread is writing
            for (next = _jobs.begin(); next != _jobs.end(); ++next)
                if (std::find(_in_progress.begin(), _in_progress.end(), next->path) == _in_progress.end())
                    return true;
            return false;
        });
        if (_stop)
            return;
        FileJob job = std::move(*next);
        _jobs.erase(next);
        ++_writing;
        _in_progress.push_back(job.path);
        lock.unlock();
        try {
            write_placed_png_file(job.part.image, job.part.at, job.part.frame, job.path);
            _note_written(job.key, job.path, QImage());
        } catch (const std::exception &e) {
            log_line("", "Member file error: " + job.path.toStdString() + ": " + e.what());
        } catch (...) {
            log_line("", "Member file error: " + job.path.toStdString());
        }
        const QString done = job.path;
        job = FileJob();
        lock.lock();
        --_writing;
        _in_progress.erase(std::find(_in_progress.begin(), _in_progress.end(), done));
        _files_changed.notify_all();
    }
}

namespace {

std::mutex registry_mutex;
std::vector<std::pair<std::weak_ptr<PdfDocument>, std::shared_ptr<MemberCache>>> registry;

} // namespace

void drop_member_files()
{
    std::vector<std::shared_ptr<MemberCache>> all;
    {
        const std::lock_guard lock(registry_mutex);
        for (const auto &entry : registry)
            all.push_back(entry.second);
    }
    for (const auto &cache : all)
        cache->drop_files();
}

std::shared_ptr<MemberCache> member_cache_of(const std::shared_ptr<PdfDocument> &doc)
{
    if (!doc)
        return nullptr;
    auto &mutex = registry_mutex;
    auto &caches = registry;
    std::vector<std::shared_ptr<MemberCache>> gone; // destroyed outside the lock
    std::shared_ptr<MemberCache> found;
    {
        const std::lock_guard lock(mutex);
        for (auto it = caches.begin(); it != caches.end();) {
            if (it->first.expired()) {
                gone.push_back(std::move(it->second));
                it = caches.erase(it);
                continue;
            }
            const std::weak_ptr<PdfDocument> &w = it->first;
            if (!w.owner_before(doc) && !doc.owner_before(w))
                found = it->second;
            ++it;
        }
        if (!found) {
            found = std::make_shared<MemberCache>();
            caches.emplace_back(doc, found);
        }
    }
    return found;
}

} // namespace zentile
