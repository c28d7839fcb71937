#pragma once
// Environment images for the studio viewer: Radiance files through the own reader,
// then OpenEXR, then the image library (PNG, JPEG, ...).

#include "core/hdr/radiance_hdr.h"

#include <QString>

#include <optional>

namespace zentile {

// Environment texels made fit for a half-float texture: NaN becomes 0, anything
// beyond the largest half float (65504), infinities included, that value.
void clamp_environment_texels(HdrPixels &img);

// Reads an environment image. A .hdr file goes to the Radiance reader first; when
// that gives nothing, or for other files, the OpenEXR reader and then the image
// library are tried (8-bit values / 255, no sRGB decoding). The pixels come back
// clamped (clamp_environment_texels). The error is the image library's message
// followed by the earlier readers' reasons in parentheses ("Invalid file: '<path>'"
// for a path that is no file).
// Never throws. Any thread.
[[nodiscard]] HdrLoadResult _load_hdr(const QString &path);

} // namespace zentile
