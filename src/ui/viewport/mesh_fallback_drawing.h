#pragma once
// The viewport's own immediate-mode mesh drawing, used when the engine is missing
// or fails: the same fill and wireframe passes, through the same GL entry points.

#include "nodrix.h"

#include <array>
#include <cstdint>
#include <span>

namespace zentile {

// Views of the viewport's mesh lists (owned by the caller, only read).
struct MeshArrays
{
    std::span<const std::array<float, 3>> points;
    std::span<const std::int32_t> indices;
    std::span<const std::int32_t> counts;
    std::span<const std::array<float, 2>> uvs;
    std::span<const std::int32_t> uv_indices;
};

// The GL 1.1 entry points of the current context's library.
[[nodiscard]] nodrix_gl_functions system_gl_functions();

// Fill pass: flat normals, polygon offset, a texture coordinate per corner when
// there are UVs (per corner when face_varying, else per point, unless the UV index
// list decides), debug colours (u, 1, v) when asked. The caller has checked the
// indices of the mesh.
void draw_mesh_fill_fallback(const MeshArrays &mesh, bool face_varying, bool debug_colours,
                             const nodrix_gl_functions &gl);
// Wireframe pass: dark lines, positions only; leaves lighting and texturing off.
void draw_mesh_wire_fallback(const MeshArrays &mesh, const nodrix_gl_functions &gl);

} // namespace zentile
