#include "core/masks/member_cache.h"

#include "core/masks/group_mask.h"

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

MemberCache::~MemberCache() = default; // the writer drops the files of a document that is gone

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
    _files.forget_written();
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

void MemberCache::write_file(const std::string &key, const PlacedImage &part, const QString &path)
{
    _files.write(key, part, path);
}

void MemberCache::write_if_changed(const QImage &img, const QString &path)
{
    _files.write_if_changed(img, path);
}

std::shared_ptr<void> MemberCache::hold_files()
{
    return _files.hold();
}

void MemberCache::drop_files()
{
    _files.drop();
}

void MemberCache::wait_files()
{
    _files.wait();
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
