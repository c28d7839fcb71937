#pragma once
// The pixel data of a Radiance file (the bytes after its resolution line) decoded
// into rows of float RGB.

#include "core/hdr/radiance_hdr.h"

#include <optional>
#include <string_view>

namespace zentile {

// The W x H image of the scanlines in `pixel_data`, the file's first scanline as
// the top row; rows the data never reach stay black. No value when a run-length
// scanline announces another width; throws Error when a run or literal needs bytes
// past the end of the data. Scanlines are located and decoded on several threads.
[[nodiscard]] std::optional<HdrPixels> decode_radiance_scanlines(std::string_view pixel_data, int width,
                                                                 int height);

} // namespace zentile
