#pragma once
// The companion manifest's clip corrections applied to the image elements of a
// loaded page.

#include <QString>

namespace zentile {

class ColorExtractor;

// Reads the manifest at manifest_path, prints "[Bridge] Manifest loaded: <n> layers",
// then, when colors is given, corrects the clipped_bbox of its image elements from
// the manifest's clipping groups. Returns true when corrections were applied.
// Throws zentile::Error for an unreadable or malformed manifest (no element
// changes then). GUI thread.
bool apply_bridge_manifest(const QString &manifest_path, ColorExtractor *colors, double page_width,
                           double page_height);

} // namespace zentile
