#include "core/util/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace zentile {

namespace {

constexpr std::size_t kPooledFrom = std::size_t(1) << 20;

std::size_t page_rounded(std::size_t bytes)
{
    static const std::size_t page = std::size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
    return (bytes + page - 1) / page * page;
}

thread_local std::shared_ptr<BufferPoolState> t_pool;

} // namespace

void return_large_buffers_on_free()
{
#if defined(M_MMAP_THRESHOLD)
    // A fixed threshold also stops the library from raising it after the first free.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

struct BufferPoolState
{
    mutable std::mutex mutex;
    bool open = true;
    std::multimap<std::size_t, void *> waiting; // by size
    std::size_t largest = 0;                    // the largest buffer made
    // Bytes kept waiting at most with a freed buffer of `bytes`: half the largest
    // buffer, so that what waits adds little to the operation's peak, or that one.
    [[nodiscard]] std::size_t waiting_limit(std::size_t bytes) const { return std::max(largest / 2, bytes); }
    OperationBuffers::Stats stats;

    // A buffer of at least bytes (page-rounded), its size then in bytes; null when none
    // can be had.
    void *take(std::size_t &bytes)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // the smallest waiting buffer that holds it, wasting at most an eighth
            const auto it = waiting.lower_bound(bytes);
            if (it != waiting.end() && it->first - bytes <= bytes / 8) {
                void *p = it->second;
                bytes = it->first;
                waiting.erase(it);
                stats.waiting_bytes -= bytes;
                stats.held_bytes += bytes;
                ++stats.reused;
                return p;
            }
        }
        void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        const std::lock_guard<std::mutex> lock(mutex);
        ++stats.made;
        stats.held_bytes += bytes;
        largest = std::max(largest, bytes);
        stats.peak_bytes = std::max(stats.peak_bytes, stats.held_bytes + stats.waiting_bytes);
        return p;
    }

    // Keeps a freed buffer for reuse while the pool is open, the smallest waiting ones
    // making room for it within waiting_limit(); else gives it back.
    void give(void *p, std::size_t bytes)
    {
        std::vector<std::pair<std::size_t, void *>> unmapped;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stats.held_bytes -= bytes;
            bool kept = false;
            if (open) {
                const std::size_t limit = waiting_limit(bytes);
                while (!waiting.empty() && stats.waiting_bytes + bytes > limit &&
                       waiting.begin()->first <= bytes) {
                    unmapped.emplace_back(*waiting.begin());
                    stats.waiting_bytes -= waiting.begin()->first;
                    waiting.erase(waiting.begin());
                }
                if (stats.waiting_bytes + bytes <= limit) {
                    waiting.emplace(bytes, p);
                    stats.waiting_bytes += bytes;
                    kept = true;
                }
            }
            if (!kept)
                unmapped.emplace_back(bytes, p);
        }
        for (const auto &[size, q] : unmapped)
            munmap(q, size);
    }

    void close()
    {
        std::multimap<std::size_t, void *> idle;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            open = false;
            idle.swap(waiting);
            stats.waiting_bytes = 0;
        }
        for (const auto &[bytes, p] : idle)
            munmap(p, bytes);
    }
};

namespace {

// What a pooled image's cleanup needs.
struct PooledBuffer
{
    std::shared_ptr<BufferPoolState> pool;
    void *data;
    std::size_t bytes;
};

void give_back(void *info)
{
    auto *buffer = static_cast<PooledBuffer *>(info);
    buffer->pool->give(buffer->data, buffer->bytes);
    delete buffer;
}

} // namespace

OperationBuffers::OperationBuffers() : _previous(t_pool)
{
    _state = _previous ? _previous : std::make_shared<BufferPoolState>();
    t_pool = _state;
}

OperationBuffers::~OperationBuffers()
{
    t_pool = _previous;
    if (_state == _previous)
        return;
    _state->close();
}

OperationBuffers::Stats OperationBuffers::stats() const
{
    const std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->stats;
}

std::shared_ptr<BufferPoolState> current_buffer_pool()
{
    return t_pool;
}

BufferPoolOnThread::BufferPoolOnThread(std::shared_ptr<BufferPoolState> pool) : _previous(std::move(t_pool))
{
    t_pool = std::move(pool);
}

BufferPoolOnThread::~BufferPoolOnThread()
{
    t_pool = std::move(_previous);
}

QImage pooled_image(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const int depth = int(QImage::toPixelFormat(format).bitsPerPixel());
    const qint64 bytes_per_line = (qint64(size.width()) * depth + 31) / 32 * 4;
    const qint64 bytes = bytes_per_line * size.height();
    if (!t_pool || bytes < qint64(kPooledFrom) || bytes_per_line > INT_MAX)
        return QImage(size, format);
    std::size_t rounded = page_rounded(std::size_t(bytes));
    void *data = t_pool->take(rounded);
    if (!data)
        return {};
    auto *info = new PooledBuffer{t_pool, data, rounded};
    QImage img(static_cast<uchar *>(data), size.width(), size.height(), qsizetype(bytes_per_line), format,
               give_back, info);
    if (img.isNull())
        give_back(info);
    return img;
}

} // namespace zentile
