#pragma once
// Pure maths of the studio viewer: its float matrices, per-point normals,
// the interleaved triangle records of the mesh buffer and the default cube.
// No OpenGL; any thread.

#include "core/geometry/matrix4.h"
#include "core/geometry/mesh.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zentile {

// The studio's matrices: perspective projection (fovy in degrees), rotations by
// degrees about X and Y, and a translation; column-major floats (core/geometry).
[[nodiscard]] Mat4f _perspective(float fovy, float aspect, float z_near, float z_far);
[[nodiscard]] Mat4f _rx(float degrees);
[[nodiscard]] Mat4f _ry(float degrees);
[[nodiscard]] Mat4f _t(float x, float y, float z);

// A direction (normals) in the viewer's float space.
using Vec3f = Point3f;

// Per-point smooth normals: each face's unit normal (from its first three corners)
// added at every corner's point, the sums normalised. The mesh must pass
// check_mesh_faces.
[[nodiscard]] std::vector<Vec3f> _compute_normals(const MeshView &mesh);

// Floats per triangle corner: position, normal, texture coordinate.
constexpr int kRecordFloats = 8;

// The fan-triangulated records (kRecordFloats floats per corner) with face or smooth
// normals. A corner's UV comes from the UV index list when it covers the face, else
// per corner when there are as many UVs as corners, else per point; an index outside
// the UV list samples the first UV; without UVs every corner gets (0, 0). No
// points give no records. Throws zentile::Error as check_mesh_faces does.
[[nodiscard]] std::vector<float> _build_triangles(const MeshView &mesh, bool smooth_normals);

// The default cube: 24 points, six faces of four corners, their own UVs.
[[nodiscard]] MeshArrays default_cube();

} // namespace zentile
