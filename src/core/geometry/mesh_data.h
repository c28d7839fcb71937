#pragma once
// Mesh arrays of a product model, typed in memory; they become JSON arrays only
// when written.

#include <array>
#include <optional>
#include <vector>

namespace zentile {

struct MeshData
{
    std::vector<std::array<double, 3>> points;
    std::vector<int> face_vertex_counts;
    std::vector<int> face_vertex_indices; // 0-based
    std::vector<std::array<double, 2>> uvs;
    std::optional<std::vector<int>> uv_indices;

    // UVs are face-varying when the UV index list (or, without one, the UV list)
    // is as long as the face-vertex index list, else per point.
    [[nodiscard]] bool uvs_face_varying() const
    {
        const size_t n = uv_indices ? uv_indices->size() : uvs.size();
        return n == face_vertex_indices.size();
    }
};

} // namespace zentile
