#pragma once
// Mesh prims on a stage: points, face-vertex counts and indices, and primvars
// such as the texture coordinates "st" with their interpolation and indices.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentile {

class UsdPrim;
class UsdStage;

class UsdGeomMesh
{
public:
    explicit UsdGeomMesh(UsdPrim &prim) : _prim(&prim) {}
    // The Mesh prim at path, created (with typeless ancestors) when missing.
    // Throws UsdError for an invalid path.
    static UsdGeomMesh define(UsdStage &stage, std::string_view path);
    [[nodiscard]] static bool is_mesh(const UsdPrim &prim);

    [[nodiscard]] UsdPrim &prim() const { return *_prim; }

    // Values at the default time, flattened (x, y, z, x, y, z, ...); no value when the
    // attribute is missing, has no default, is blocked or holds another type.
    // Double points are rounded to float.
    [[nodiscard]] std::optional<std::vector<float>> get_points() const;
    [[nodiscard]] std::optional<std::vector<int>> get_face_vertex_counts() const;
    [[nodiscard]] std::optional<std::vector<int>> get_face_vertex_indices() const;

    void set_points(std::vector<float> xyz);              // point3f[]
    void set_face_vertex_counts(std::vector<int> counts); // int[]
    void set_face_vertex_indices(std::vector<int> indices);

    // Primvar "primvars:<name>" of two components (texCoord2f, float2, texCoord2d, ...):
    // its values as (u, v, u, v, ...), no value when missing, blocked or not two-wide.
    [[nodiscard]] std::optional<std::vector<float>> get_primvar2(std::string_view name) const;
    // "primvars:<name>:indices"; no value when missing or blocked.
    [[nodiscard]] std::optional<std::vector<int>> get_primvar_indices(std::string_view name) const;
    // The interpolation metadata; "constant" when not authored.
    [[nodiscard]] std::string get_primvar_interpolation(std::string_view name) const;

    // Creates or replaces the primvar as texCoord2f[] with these (u, v) pairs and
    // the interpolation ("vertex", "faceVarying", ...).
    void set_primvar2(std::string_view name, std::vector<float> uv_pairs, std::string_view interpolation);
    void set_primvar_indices(std::string_view name, std::vector<int> indices);
    // Authors None on the indices, so the primvar reads as not indexed.
    void block_primvar_indices(std::string_view name);

private:
    UsdPrim *_prim;
};

} // namespace zentile
