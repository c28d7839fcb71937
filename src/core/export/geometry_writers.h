#pragma once
// The projected OBJ of a box-unwrapped product and the mesh-only USDA file made
// from an OBJ.

#include "core/geometry/mesh.h"

#include <QString>

#include <string>
#include <vector>

namespace zentile {

// The text forms shared by the USDA writers: "(x, y, z)" items and plain lists,
// reals with 6 decimals, joined by ", ".
[[nodiscard]] std::string usda_points(const std::vector<std::array<double, 3>> &points);
[[nodiscard]] std::string usda_coords(const std::vector<std::array<double, 2>> &uvs);
[[nodiscard]] std::string usda_ints(const std::vector<int> &values);

// Interpolation of the texture coordinates: "faceVarying" when the UV indices, or
// without them the UVs, are as many as the face corners, else "vertex".
[[nodiscard]] const char *uv_interpolation(const MeshData &mesh);
// True when the index lines of the texture coordinates are written.
[[nodiscard]] bool uv_indexed(const MeshData &mesh);
// The mesh with its faces of fewer than three corners left out, together with their
// UV indices or per-corner UVs; the console gets "[PBR_v2] Left out <n> faces with
// fewer than three corners of the USD mesh". The mesh itself when there are none or
// its counts do not add up to its corners.
[[nodiscard]] MeshData usd_mesh_faces(const MeshData &mesh);
// Appends the "st" and "uv" texCoord2f primvars of the mesh's UVs, with their
// interpolation and, when uv_indexed, their indices, each line starting with indent.
// Coordinates that fit neither the points nor the corners (nor, indexed, their
// indices) are left out; an empty list is written, with a "[PBR_v2]" console line.
void append_usda_uv_primvars(std::vector<std::string> &lines, const MeshData &mesh, const std::string &indent);

// Writes path from the mesh and its UVs. When the mesh is unusable (fewer than 3
// points, no UVs, counts that do not add up, indices outside their lists) or
// writing fails, copies original_obj_path (when it exists and is not path itself)
// to path with its metadata and returns false. Never throws. Any thread.
bool _write_projected_obj(const QString &path, const MeshData &mesh, const QString &original_obj_path = {});

// Writes usda_path as one mesh at the root made from obj_path. False when obj_path
// is empty or missing, the OBJ gives no mesh or no point, usda_path is obj_path, or
// writing fails (an old file then stays). Never throws. Any thread.
bool _write_geo_usda(const QString &obj_path, const QString &usda_path,
                     const QString &prim_name = QStringLiteral("mesh_0"));

} // namespace zentile
