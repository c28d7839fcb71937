#pragma once
// Radiance .hdr bytes for the reader and viewer tests: headers, flat and
// run-length scanlines built byte by byte.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zentile::test {

using Rgbe = std::array<std::uint8_t, 4>;

// "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y <h> +X <w>\n".
[[nodiscard]] std::string hdr_header(int width, int height);

// One flat scanline: R, G, B, E per pixel.
[[nodiscard]] std::string flat_scanline(const std::vector<Rgbe> &pixels);

// One new-style run-length scanline (marker 2, 2, width) announcing `announced`
// pixels (the real count when negative); each channel is encoded with runs where a
// value repeats and literals elsewhere.
[[nodiscard]] std::string rle_scanline(const std::vector<Rgbe> &pixels, int announced = -1);

// A whole file: header plus scanlines of pixel(x, y) (y = 0 is the file's first,
// i.e. the picture's top, scanline).
[[nodiscard]] std::string hdr_file(int width, int height, bool rle,
                                   const std::function<Rgbe(int x, int y)> &pixel);

// The RGBE bytes nearest to a linear colour (the usual frexp encoding).
[[nodiscard]] Rgbe rgbe_from_float(float r, float g, float b);

} // namespace zentile::test
