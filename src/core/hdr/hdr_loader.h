#pragma once
// Environment images for the studio viewer: Radiance files through the own reader,
// then OpenEXR, then the image library (PNG, JPEG, ...).

#include "core/hdr/radiance_hdr.h"

#include <QString>

#include <optional>

namespace zentile {

struct HdrLoadResult
{
    std::optional<HdrPixels> pixels;  // rows bottom-up
    std::optional<QString> error;     // set whenever pixels are not
};

// Reads an environment image. A .hdr file goes to the Radiance reader first; when
// that gives nothing, or for other files, the OpenEXR reader and then the image
// library are tried (8-bit values / 255, no sRGB decoding). The error is the last
// failing step's message ("Invalid file: '<path>'" for a path that is no file).
// Never throws. Any thread.
[[nodiscard]] HdrLoadResult _load_hdr(const QString &path);

} // namespace zentile
