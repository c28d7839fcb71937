#pragma once
// The four operations of the module table, in registration order, and the unwrap
// that also hands its model over.

#include "nodrix.h"

namespace nodrix {

int32_t apply_smart_uv_remapping(const char *filepath, const char *outpath, const nodrix_array *multi_roi_rects,
                                 int32_t front_face_offset, int32_t *result_is_outpath, char *message,
                                 size_t message_capacity) noexcept;

int32_t draw_mesh_opengl(const nodrix_array *points, const nodrix_array *indices, const nodrix_array *counts,
                         const nodrix_array *uvs, const nodrix_array *uv_indices, int32_t uv_mode,
                         int32_t wireframe, int32_t draw_debug_colors, const nodrix_gl_functions *gl,
                         char *message, size_t message_capacity) noexcept;

int32_t find_best_clipping_paths(const nodrix_array *img_boxes, const nodrix_array *clip_boxes, int32_t *result,
                                 int64_t result_length, char *message, size_t message_capacity) noexcept;

int32_t match_manifest_clips_to_images(const nodrix_array *manifest_clips, const nodrix_array *img_boxes,
                                       int32_t *result, int64_t result_length, char *message,
                                       size_t message_capacity) noexcept;

int32_t apply_smart_uv_remapping_to(const char *filepath, const char *outpath,
                                    const nodrix_array *multi_roi_rects, int32_t front_face_offset,
                                    int32_t *result_is_outpath, const nodrix_unwrap_sink *sink, char *message,
                                    size_t message_capacity) noexcept;

} // namespace nodrix
