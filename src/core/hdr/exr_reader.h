#pragma once
// The optional reader of environment images other than Radiance: OpenEXR files.

#include "core/hdr/radiance_hdr.h"

#include <QString>

namespace zentile {

// The first part of an OpenEXR file as float RGB, top row first: R, G, B when the
// file has them, else its Y or only channel repeated into three; negative values
// and NaN become 0. Throws zentile::Error with the reader's message when the file
// is not OpenEXR, cannot be read, is larger than the limits, or is too short for
// the blocks its header declares (checked before the pixels are allocated). Any
// thread.
[[nodiscard]] HdrPixels read_exr_rgb(const QString &path, const HdrLimits &limits = {});

// Whether the file starts as an OpenEXR file does.
[[nodiscard]] bool is_exr_file(const QString &path);

} // namespace zentile
