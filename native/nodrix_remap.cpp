// The engine's box-unwrap entry point: argument checks, then the remap of
// nodrix_remap_run.cpp.

#include "nodrix_internal.h"
#include "nodrix_ops.h"
#include "nodrix_remap.h"

namespace nodrix {

int32_t apply_smart_uv_remapping(const char *filepath, const char *outpath, const nodrix_array *multi_roi_rects,
                                 int32_t front_face_offset, int32_t *result_is_outpath, char *message,
                                 size_t message_capacity) noexcept
{
    return apply_smart_uv_remapping_to(filepath, outpath, multi_roi_rects, front_face_offset, result_is_outpath,
                                       nullptr, message, message_capacity);
}

int32_t apply_smart_uv_remapping_to(const char *filepath, const char *outpath,
                                    const nodrix_array *multi_roi_rects, int32_t front_face_offset,
                                    int32_t *result_is_outpath, const nodrix_unwrap_sink *sink, char *message,
                                    size_t message_capacity) noexcept
{
    return guarded(message, message_capacity, [&] {
        if (!filepath || !outpath || !result_is_outpath)
            throw Failure{NODRIX_E_TYPE,
                          "apply_smart_uv_remapping(): incompatible function arguments. The following "
                          "argument types are supported:\n    1. (filepath: str, outpath: str, "
                          "multi_roi_rects: float32 array, 2 dimensions, front_face_offset: int = 0) "
                          "-> str\n\nInvoked with: a missing text or result"};
        *result_is_outpath = 0;
        const ArraySpec rois{"multi_roi_rects", multi_roi_rects, NODRIX_FLOAT32, 2};
        check_arrays("apply_smart_uv_remapping", {rois}, "filepath: str, outpath: str, front_face_offset: int",
                     "filepath, outpath, front_face_offset");
        check_row_width(rois, 4);
        *result_is_outpath = remap(filepath, outpath, *multi_roi_rects, front_face_offset, {}, sink);
    });
}

} // namespace nodrix
