#pragma once
// One Radiance scanline at a time: walking the four run-length channels, decoding
// them into byte planes, and converting RGBE bytes to a row of float RGB.

#include <cstddef>
#include <cstdint>

namespace zentile::rgbe {

// Bytes after each decoded plane, so that runs and literals may be written in
// whole blocks.
inline constexpr std::size_t kPlanePad = 32;

[[nodiscard]] inline std::size_t plane_stride(std::size_t width)
{
    return width + kPlanePad;
}

enum class WalkEnd : std::uint8_t {
    Done,       // every channel walked; `pos` is the byte after the scanline
    RunCut,     // a run's value lies past the end; `pos` is the byte after its code
    LiteralCut, // a literal's bytes run past the end; `pos` is the byte after its code
};

struct Walk
{
    WalkEnd end = WalkEnd::Done;
    std::size_t pos = 0;
};

// Walks the channels R, G, B, E of one run-length scanline whose data start at p
// (after the 4-byte marker). A channel cut short by the end of the data ends the
// walk at `size` (Done): its remaining columns, and those of the channels after
// it, stay 0.
[[nodiscard]] Walk skip_rle_channels(const unsigned char *data, std::size_t size, std::size_t p,
                                     std::size_t width);

// The same walk, decoding the channels into four planes of plane_stride(width)
// bytes on the way. Columns the data never reach are 0.
[[nodiscard]] Walk decode_rle_channels(const unsigned char *data, std::size_t size, std::size_t p,
                                       std::size_t width, unsigned char *planes);

// (R, G, B) x 2^(E - 136) per pixel, 0 for E = 0: from planes as decode_rle_channels
// writes them, and from flat R, G, B, E bytes.
void store_planar_row(const unsigned char *planes, std::size_t width, float *row);
void store_flat_row(const unsigned char *rgbe, std::size_t width, float *row);

} // namespace zentile::rgbe
