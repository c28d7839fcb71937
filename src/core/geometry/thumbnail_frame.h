#pragma once
// The product thumbnail's tolerant OBJ reading and its front-view frame. Pure
// functions; any thread.

#include "core/geometry/mesh.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zentile {

// Reads the OBJ file: "v" lines with at least four tokens, "f" fans of the parts
// before "/" (tokens that are no whole number skipped, negative indices kept and
// never drawn) and, with a non-empty selection, "g"/"o" lines matched by normalised
// group name (faces before the first such line count as selected). A failure ends
// the reading, keeping what was read, with the console line
// "[ProductThumbnail] load_obj error: <e>". The triangles shown, as faces of three
// corners: the selected ones when any were selected, else all.
[[nodiscard]] MeshData read_thumbnail_obj(const QString &path,
                                          const std::optional<QStringList> &selected_groups);

// (xmin, ymin, xmax, ymax) of the shown geometry: the points that triangles use
// (indices outside the points left out), all points when there is no triangle; no
// value without points or when no triangle index is inside them.
[[nodiscard]] std::optional<std::array<double, 4>> thumbnail_bounds(const MeshData &mesh);

// The orthographic front view: x from left to right, y from bottom to top; the box's
// centre, half its larger side x 1.2 (1.0 below 0.0001), x scaled by the aspect.
struct ThumbnailFrame
{
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
};
[[nodiscard]] ThumbnailFrame thumbnail_frame(const std::array<double, 4> &bbox, QSize widget);

} // namespace zentile
