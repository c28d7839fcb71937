#pragma once
// Typed calls into the nodrix engine, with its argument names and defaults. Each
// call asks the loader for the library first, so it throws EngineLoadError when the
// library is absent and EngineCallError when the call itself fails.

#include "core/engine/engine_loader.h"
#include "core/engine/unwrap_mesh.h"

#include "nodrix.h"

#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentile::engine {

// One box (x0, y0, x1, y1) in page points; rounded to 32-bit floats for the engine.
using BoxRow = std::array<double, 4>;
// One ROI (x, y, w, h) in 0..1 of the texture.
using RoiRow = std::array<double, 4>;

// For each image box, the best clipping path's row in clip_boxes, or -1.
[[nodiscard]] std::vector<int> find_best_clipping_paths(std::span<const BoxRow> img_boxes,
                                                        std::span<const BoxRow> clip_boxes);

// For each manifest clip box, the row of the image it clips in img_boxes, or -1.
[[nodiscard]] std::vector<int> match_manifest_clips_to_images(std::span<const BoxRow> manifest_clips,
                                                              std::span<const BoxRow> img_boxes);

// Writes a box-unwrapped copy of filepath to outpath; returns the path to load
// (outpath when written, else filepath).
[[nodiscard]] std::string apply_smart_uv_remapping(const std::string &filepath, const std::string &outpath,
                                                   std::span<const RoiRow> multi_roi_rects,
                                                   int front_face_offset = 0);
// The same; when outpath was written, mesh receives the model as written there.
[[nodiscard]] std::string apply_smart_uv_remapping(const std::string &filepath, const std::string &outpath,
                                                   std::span<const RoiRow> multi_roi_rects,
                                                   int front_face_offset, UnwrapMesh &mesh);
// A floating-point offset is refused, as the engine refuses it.
template <std::floating_point T>
std::string apply_smart_uv_remapping(const std::string &, const std::string &, std::span<const RoiRow>,
                                     T) = delete;

// Draws the mesh into the caller's current GL context through gl (one pass: the
// wireframe pass when wireframe, else the fill pass). GUI thread of that context.
void draw_mesh_opengl(std::span<const std::array<float, 3>> points, std::span<const int32_t> indices,
                      std::span<const int32_t> counts, std::span<const std::array<float, 2>> uvs,
                      std::span<const int32_t> uv_indices, int uv_mode, bool wireframe, bool draw_debug_colors,
                      const nodrix_gl_functions &gl);

// Plain array views for callers that hold their own layout.
[[nodiscard]] nodrix_array float_rows(const float *data, int64_t rows, int64_t columns,
                                      int64_t row_stride_bytes);
[[nodiscard]] nodrix_array int_list(const int32_t *data, int64_t count);

} // namespace zentile::engine
