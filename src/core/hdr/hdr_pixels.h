#pragma once
// The environment image as the readers give it: linear float RGB, rows bottom-up,
// the limits a reader keeps to, and a load's outcome. Any thread.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace zentile {

// Leaves new elements uninitialised: pixel arrays are written whole right after
// they are allocated, so zeroing them first would only cost time. Arrays of 4 MB or
// more start on a 2 MB boundary, so that every huge page of theirs can be used
// (prefer_huge_pages).
template <class T>
struct UninitAllocator : std::allocator<T>
{
    template <class U>
    struct rebind
    {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U> &) noexcept
    {}
    static constexpr std::size_t huge_page = std::size_t(2) << 20;
    [[nodiscard]] static bool aligned(std::size_t n) { return n >= 2 * huge_page / sizeof(T); }
    [[nodiscard]] T *allocate(std::size_t n)
    {
        if (!aligned(n))
            return std::allocator<T>::allocate(n);
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(::operator new(n * sizeof(T), std::align_val_t(huge_page)));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (aligned(n))
            ::operator delete(p, std::align_val_t(huge_page));
        else
            std::allocator<T>::deallocate(p, n);
    }
    template <class U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// Linear RGB pixels: height x width x 3 floats; row 0 is the picture's bottom
// scanline, so the first row uploaded to a texture lies at v = 0.
struct HdrPixels
{
    int width = 0;
    int height = 0;
    std::vector<float, UninitAllocator<float>> rgb;

    [[nodiscard]] const float *pixel(int x, int row) const
    {
        return rgb.data() +
               (static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   3;
    }
};

// Sizes an environment may declare; larger ones are refused before anything is
// allocated (a 16384 x 8192 map is 1.5 GB of floats).
struct HdrLimits
{
    std::int64_t max_side = 16384;
    std::int64_t max_pixels = std::int64_t{1} << 27;
};

// What loading an environment gave: pixels, or why not.
struct HdrLoadResult
{
    std::optional<HdrPixels> pixels; // rows bottom-up
    std::optional<QString> error;    // set whenever pixels are not
};

} // namespace zentile
