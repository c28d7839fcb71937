// Box-unwrap UV remapping of an OBJ file.

#include "nodrix_internal.h"
#include "nodrix_ops.h"

namespace nodrix {

int32_t apply_smart_uv_remapping(const char *filepath, const char *outpath,
                                 const nodrix_array *multi_roi_rects, int32_t front_face_offset,
                                 int32_t *result_is_outpath, char *message,
                                 size_t message_capacity) noexcept
{
    (void)filepath;
    (void)outpath;
    (void)multi_roi_rects;
    (void)front_face_offset;
    return guarded(message, message_capacity, [&] {
        if (result_is_outpath)
            *result_is_outpath = 0;
        // TODO(#8): the remapper.
        throw Failure{NODRIX_E_NOT_BUILT, "apply_smart_uv_remapping: not built"};
    });
}

} // namespace nodrix
