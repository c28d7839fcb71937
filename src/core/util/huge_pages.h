#pragma once
// Large arrays that a reader fills right after allocating them.

#include <cstddef>
#include <memory>

class QIODevice;

namespace zentile {

// Asks the system to back the whole huge pages (2 MB) inside [p, p + bytes) with huge
// pages when they are first written: a fresh array of many megabytes (a large buffer
// is mapped on its own under the application's allocator setting) then takes one page
// fault per 2 MB instead of one per 4 KB. A hint only: nothing is written, nothing
// fails; a range holding no whole huge page is left alone. Call before the memory is
// first written.
void prefer_huge_pages(void *p, std::size_t bytes);

// Makes v hold at least n elements without reallocating, its new storage advised as
// prefer_huge_pages does, before anything is written to it.
template <class Vector>
void reserve_large(Vector &v, std::size_t n)
{
    if (n <= v.capacity())
        return;
    v.reserve(n);
    prefer_huge_pages(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(*v.data()));
}

// A short-lived buffer of bytes (a file's contents while they are decoded), not
// initialised: from 1 MB on, whole huge pages on a 2 MB boundary advised as
// prefer_huge_pages does, the last page's tail unused. Throws std::bad_alloc.
class ScratchBytes
{
public:
    explicit ScratchBytes(std::size_t bytes);
    [[nodiscard]] char *data() const { return _data.get(); }
    [[nodiscard]] std::size_t size() const { return _size; }

private:
    struct Free
    {
        void operator()(char *p) const noexcept;
    };
    std::unique_ptr<char, Free> _data;
    std::size_t _size = 0;
};

// The first `size` bytes of an open file, read into a ScratchBytes of that size: `got`
// is fewer when the file is shorter; `longer` when it holds more than `size` bytes
// (it grew since its size was taken). Throws std::bad_alloc.
struct ScratchRead
{
    std::unique_ptr<ScratchBytes> bytes;
    std::size_t got = 0;
    bool longer = false;
};
[[nodiscard]] ScratchRead read_into_scratch(QIODevice &file, std::size_t size);

} // namespace zentile
