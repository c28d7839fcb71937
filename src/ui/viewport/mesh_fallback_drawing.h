#pragma once
// The viewport's own immediate-mode mesh drawing, used when the engine is missing
// or fails: the same fill and wireframe passes, through the same GL entry points.

#include "core/geometry/mesh.h"

#include "nodrix.h"


namespace zentile {

// The GL 1.1 entry points of the current context's library.
[[nodiscard]] nodrix_gl_functions system_gl_functions();

// Fill pass: flat normals, polygon offset, a texture coordinate per corner when
// there are UVs (per corner when face_varying, else per point, unless the UV index
// list decides), debug colours (u, 1, v) when asked. The caller has checked the
// indices of the mesh.
void draw_mesh_fill_fallback(const MeshView &mesh, bool face_varying, bool debug_colours,
                             const nodrix_gl_functions &gl);
// Wireframe pass: dark lines, positions only; leaves lighting and texturing off.
void draw_mesh_wire_fallback(const MeshView &mesh, const nodrix_gl_functions &gl);

} // namespace zentile
