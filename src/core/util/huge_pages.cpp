#include "core/util/huge_pages.h"

#include <QIODevice>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zentile {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

} // namespace

void prefer_huge_pages(void *p, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!p)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t begin = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const std::uintptr_t end = (at + bytes) & ~std::uintptr_t(kHugePage - 1);
    if (end > begin)
        (void)madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
    (void)kHugePage;
#endif
}

ScratchBytes::ScratchBytes(std::size_t bytes) : _size(bytes)
{
    if (bytes < (std::size_t(1) << 20)) {
        _data.reset(static_cast<char *>(std::malloc(bytes ? bytes : 1)));
    } else {
        if (bytes > SIZE_MAX - kHugePage)
            throw std::bad_alloc();
        const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        _data.reset(static_cast<char *>(std::aligned_alloc(kHugePage, whole)));
        if (_data)
            prefer_huge_pages(_data.get(), whole);
    }
    if (!_data)
        throw std::bad_alloc();
}

void ScratchBytes::Free::operator()(char *p) const noexcept
{
    std::free(p);
}

ScratchRead read_into_scratch(QIODevice &file, std::size_t size)
{
    ScratchRead r;
    r.bytes = std::make_unique<ScratchBytes>(size);
    while (r.got < size) {
        const qint64 n = file.read(r.bytes->data() + r.got, qint64(size - r.got));
        if (n <= 0)
            break;
        r.got += std::size_t(n);
    }
    char more = 0;
    r.longer = r.got == size && file.read(&more, 1) == 1;
    return r;
}

} // namespace zentile
