#pragma once
// The Radiance .hdr reader: RGBE pixels (flat or new-style run-length scanlines)
// to linear float RGB, rows bottom-up.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace zentile {

// Leaves new elements uninitialised: pixel arrays are written whole right after
// they are allocated, so zeroing them first would only cost time.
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

// Whether width x height lies inside the limits (both at least 1).
[[nodiscard]] bool hdr_size_allowed(std::int64_t width, std::int64_t height, const HdrLimits &limits = {});

// The most pixel data a file within the limits can hold: every scanline as its
// largest run-length form. A larger file is refused before it is read.
[[nodiscard]] std::int64_t hdr_max_file_bytes(const HdrLimits &limits = {});

// The fewest bytes that can encode a scanline of width pixels (four channels of
// runs of 127), and the number of pixels a header may declare with less data than
// that for each row: a file cut short keeps its missing rows black, but a header
// cannot make a large image out of a few bytes.
[[nodiscard]] std::int64_t hdr_min_scanline_bytes(std::int64_t width);
inline constexpr std::int64_t hdr_unbacked_pixels = std::int64_t{1} << 22;

// The pixels of a Radiance file held in memory, or no value when it is not a
// readable Radiance image (no header end, no magic, bad resolution line, a size
// outside the limits, a large size without the data for it, run-length width
// mismatch, a run cut by the end of the data). Rows missing at the end of the data
// stay black. Read failures print "[ShaderViewer] HDR parse: ...". The reason of a
// refusal goes to *reason when given. Any thread.
[[nodiscard]] std::optional<HdrPixels> parse_radiance_hdr_bytes(std::string_view bytes,
                                                                const HdrLimits &limits = {},
                                                                std::string *reason = nullptr);

// The same for a file, read in one piece after its size was checked; no value also
// when it cannot be read or is larger than hdr_max_file_bytes.
[[nodiscard]] std::optional<HdrPixels> _parse_radiance_hdr(const QString &path, std::string *reason = nullptr);

} // namespace zentile
