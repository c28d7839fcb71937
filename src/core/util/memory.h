#pragma once
// Pixel buffers of one operation.

#include <QImage>
#include <QSize>

#include <cstddef>
#include <memory>

namespace zentile {

struct BufferPoolState;

// The application's allocator setting: large buffers (page renders, canvases, member
// masks) outside an operation's pool are mapped on their own and given back to the
// system when freed. Without it the C library keeps a freed large buffer in its heap,
// and the heap's high-water mark grows with the renders, conversions and copies made
// on many threads. Call once at start, before any thread.
void return_large_buffers_on_free();

// The canvas-sized buffers of one operation (an export, a preview, a load): while it
// lives, large images made by pooled_image (new_raster and the raster operations) on
// its thread, and on the threads parallel_for and its workers start from there, take
// their pixels from it. A freed buffer waits for the next image of its size instead
// of going back to the system, so the operation does not fault its pages in again;
// when the pool goes, the buffers waiting go back, and those still held (an image the
// operation hands on) go back when they are freed. A pool made while another is in
// use on the thread is that one (the outer operation owns the buffers).
class OperationBuffers
{
public:
    OperationBuffers();
    ~OperationBuffers();
    OperationBuffers(const OperationBuffers &) = delete;
    OperationBuffers &operator=(const OperationBuffers &) = delete;

    struct Stats
    {
        std::size_t made = 0;          // buffers taken from the system
        std::size_t reused = 0;        // images served by a waiting buffer
        std::size_t held_bytes = 0;    // in images now
        std::size_t waiting_bytes = 0; // freed, kept for reuse
        std::size_t peak_bytes = 0;    // most held and waiting at once
    };
    [[nodiscard]] Stats stats() const;

private:
    std::shared_ptr<BufferPoolState> _state;
    std::shared_ptr<BufferPoolState> _previous;
};

// The pool in use on this thread (null when none), and a scope that makes a given one
// the thread's: how worker threads take their starter's pool.
[[nodiscard]] std::shared_ptr<BufferPoolState> current_buffer_pool();
class BufferPoolOnThread
{
public:
    explicit BufferPoolOnThread(std::shared_ptr<BufferPoolState> pool);
    ~BufferPoolOnThread();
    BufferPoolOnThread(const BufferPoolOnThread &) = delete;
    BufferPoolOnThread &operator=(const BufferPoolOnThread &) = delete;

private:
    std::shared_ptr<BufferPoolState> _previous;
};

// A new image of size and format, its pixels not initialised: from the thread's pool
// when there is one and the image is large (1 MB or more), else from the heap. Null
// when the size is empty or the memory cannot be had.
[[nodiscard]] QImage pooled_image(QSize size, QImage::Format format);

} // namespace zentile
