// nodrix entry point: the version check, the module table and the argument checks
// shared by the operations.

#include "nodrix.h"
#include "nodrix_internal.h"
#include "nodrix_ops.h"

#include <string>

namespace nodrix {

namespace {

const char *const remap_args[] = {"filepath", "outpath", "multi_roi_rects", "front_face_offset"};
const char *const draw_args[] = {"points",     "indices", "counts",    "uvs",
                                 "uv_indices", "uv_mode", "wireframe", "draw_debug_colors"};
const char *const clip_args[] = {"img_boxes", "clip_boxes"};
const char *const manifest_args[] = {"manifest_clips", "img_boxes"};

// Registration order is part of the interface.
const nodrix_operation operations[] = {
    {"apply_smart_uv_remapping", "High performance UV mapping algorithm", 4, remap_args, "front_face_offset=0"},
    {"draw_mesh_opengl", "Fast OpenGL renderer for dense meshes", 8, draw_args, ""},
    {"find_best_clipping_paths", "Fast rect intersection", 2, clip_args, ""},
    {"match_manifest_clips_to_images", "Fast rect intersection for manifest", 2, manifest_args, ""},
};

const nodrix_module module_table = {
    sizeof(nodrix_module),
    "nodrix",
    NODRIX_ABI_VERSION,
    "Zentile engine: native code for the heavy computations of Zentile",
    4,
    operations,
    &apply_smart_uv_remapping,
    &draw_mesh_opengl,
    &find_best_clipping_paths,
    &match_manifest_clips_to_images,
    &apply_smart_uv_remapping_to,
};

// The host text must begin with "major.minor" and not continue with a digit, so a
// library built for 1.2 refuses 1.20.
bool version_matches(const char *host) noexcept
{
    const std::string_view built = NODRIX_ABI_VERSION;
    const std::string_view text = host;
    if (text.size() < built.size() || text.substr(0, built.size()) != built)
        return false;
    if (text.size() == built.size())
        return true;
    const char next = text[built.size()];
    return !(next >= '0' && next <= '9');
}

const char *dtype_name(int32_t dtype)
{
    switch (dtype) {
    case NODRIX_FLOAT32:
        return "float32";
    case NODRIX_INT32:
        return "int32";
    case NODRIX_FLOAT64:
        return "float64";
    case NODRIX_INT64:
        return "int64";
    default:
        return "unknown";
    }
}

} // namespace

void write_message(char *buffer, size_t capacity, std::string_view text) noexcept
{
    if (!buffer || capacity == 0)
        return;
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    // Never cut inside a UTF-8 sequence: back up over continuation bytes.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    if (n > 0)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void check_arrays(const char *operation, std::initializer_list<ArraySpec> specs,
                  std::string_view extra_signature, std::string_view extra_given)
{
    bool types_ok = true;
    for (const ArraySpec &s : specs)
        if (!s.array || s.array->dtype != s.dtype)
            types_ok = false;
    if (!types_ok) {
        std::string msg = std::string(operation) +
                          "(): incompatible function arguments. The following argument types are "
                          "supported:\n    1. (";
        std::string given;
        bool first = true;
        for (const ArraySpec &s : specs) {
            if (!first) {
                msg += ", ";
                given += ", ";
            }
            first = false;
            msg += std::string(s.name) + ": " + dtype_name(s.dtype) + " array, " + std::to_string(s.ndim) +
                   " dimension" + (s.ndim == 1 ? "" : "s");
            given += std::string(s.name) + ": ";
            if (!s.array)
                given += "None";
            else
                given += std::string(dtype_name(s.array->dtype)) + " array, " + std::to_string(s.array->ndim) +
                         " dimensions";
        }
        if (!extra_signature.empty()) {
            msg += ", ";
            msg += extra_signature;
            given += ", ";
            given += extra_given;
        }
        msg += ")\n\nInvoked with: " + given;
        throw Failure{NODRIX_E_TYPE, msg};
    }
    for (const ArraySpec &s : specs) {
        if (s.array->ndim != s.ndim)
            throw Failure{NODRIX_E_VALUE,
                          "array has incorrect number of dimensions: " + std::to_string(s.array->ndim) +
                              "; expected " + std::to_string(s.ndim)};
        for (int d = 0; d < s.ndim; ++d)
            if (s.array->shape[d] < 0)
                throw Failure{NODRIX_E_VALUE, std::string(s.name) + ": negative extent"};
        if (s.array->shape[0] > 0 && !s.array->data)
            throw Failure{NODRIX_E_VALUE, std::string(s.name) + ": array data missing"};
    }
}

void check_row_width(const ArraySpec &spec, int64_t min_columns)
{
    const nodrix_array &a = *spec.array;
    if (a.shape[0] > 0 && a.shape[1] < min_columns)
        throw Failure{NODRIX_E_VALUE, std::string(spec.name) + ": rows of " + std::to_string(a.shape[1]) +
                                          " values; expected at least " + std::to_string(min_columns)};
}

} // namespace nodrix

extern "C" NODRIX_EXPORT int32_t nodrix_module_init(const char *host_version, const nodrix_module **module,
                                                    char *message, size_t message_capacity) noexcept
{
    return nodrix::guarded(message, message_capacity, [&] {
        if (!module)
            throw nodrix::Failure{NODRIX_E_TYPE, "nodrix_module_init: no place for the module"};
        *module = nullptr;
        const char *host = host_version ? host_version : "";
        if (!nodrix::version_matches(host))
            throw nodrix::Failure{NODRIX_E_IMPORT,
                                  std::string("nodrix was built for version " NODRIX_ABI_VERSION
                                              ", but the host's version is ") +
                                      host};
        *module = &nodrix::module_table;
    });
}
