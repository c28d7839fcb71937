#pragma once
// The box-unwrap remapper: gives every face of an OBJ model texture coordinates
// inside the ROI of its bounding-box side. The engine does the work; the
// application's own path runs only when the engine cannot be loaded.

#include "core/geometry/box_unwrap_obj.h"
#include "core/raster/raster_rules.h"
#include "core/util/json_writer.h"

#include <QRectF>
#include <QString>

#include <array>
#include <concepts>
#include <utility>
#include <variant>
#include <vector>

namespace zentile {

// A ROI (x, y, w, h in 0..1 of the texture, y downwards) as callers hold it: a
// canvas rectangle, the core's NormRect, or a map with the keys "x", "y", "w", "h".
using RoiItem = std::variant<QRectF, NormRect, Json>;

// The four values of an item. Throws zentile::Error naming a missing key, or for a
// value that is not a number, or a map that is not an object.
[[nodiscard]] NormRect roi_extract(const RoiItem &item);

// Returns the path to load: the remapped file in the private temporary folder
// ("zt_remapped_box_<file name>"), or filepath (no ROIs, or the engine found nothing
// to do). Throws EngineCallError when the engine fails, zentile::Error for a bad
// ROI item or a failure of the application's own path. GUI thread.
[[nodiscard]] QString apply_smart_uv_remapping(const QString &filepath,
                                               const std::vector<RoiItem> &multi_roi_rects,
                                               int front_face_offset = 0);
template <std::floating_point T>
QString apply_smart_uv_remapping(const QString &, const std::vector<RoiItem> &, T) = delete;
// The same; when the remapped file was written, mesh receives the model as that file
// holds it (else mesh is left empty).
[[nodiscard]] QString apply_smart_uv_remapping(const QString &filepath,
                                               const std::vector<RoiItem> &multi_roi_rects,
                                               int front_face_offset, UnwrapMesh &mesh);

// The application's own path alone, writing out_path: returns out_path, or filepath
// when the model has no face. Throws zentile::Error for an unreadable or malformed
// model, an out_path that is filepath, or a failed write (which leaves no file).
[[nodiscard]] QString remap_box_uvs_in_application(const QString &filepath, const QString &out_path,
                                                   const std::vector<RoiItem> &multi_roi_rects,
                                                   int front_face_offset = 0);
// The same with the work split as chunking says (the file written does not depend on
// it); written, when given, receives the model as the file holds it.
[[nodiscard]] QString remap_box_uvs_in_application(const QString &filepath, const QString &out_path,
                                                   const std::vector<RoiItem> &multi_roi_rects,
                                                   int front_face_offset, const UnwrapChunking &chunking,
                                                   UnwrapMesh *written = nullptr);

} // namespace zentile
