#pragma once
// The Radiance .hdr reader: RGBE pixels (flat or new-style run-length scanlines)
// to linear float RGB, rows bottom-up.

#include "core/hdr/hdr_pixels.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentile {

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
