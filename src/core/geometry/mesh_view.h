#pragma once
// The mesh as both viewers hold it (the staging viewport, the studio viewer): float
// points, corners per face, 0-based point index per corner, UVs with optional
// per-corner UV indices. MeshView borrows the owner's arrays; MeshArrays owns them.
// Any thread.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zentile {

using Point3f = std::array<float, 3>;
using Uv2f = std::array<float, 2>;

// A mesh's arrays, borrowed for a call (only read).
struct MeshView
{
    std::span<const Point3f> points;
    std::span<const std::int32_t> counts;
    std::span<const std::int32_t> indices;
    std::span<const Uv2f> uvs;
    std::span<const std::int32_t> uv_indices; // empty: none
};

// Mesh arrays held together (the default cubes, tests).
struct MeshArrays
{
    std::vector<Point3f> points;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> indices;
    std::vector<Uv2f> uvs;
    std::vector<std::int32_t> uv_indices;

    [[nodiscard]] MeshView view() const { return {points, counts, indices, uvs, uv_indices}; }
};

// The check every mesh passes before anything reads through its indices: points
// finite, no negative count, the counts adding up to the corner list, every point
// index inside the points. Throws zentile::Error naming the first fault.
void check_mesh_faces(const MeshView &mesh);

// check_mesh_faces and every UV index inside the UVs: for drawing that reads UVs
// through the UV indices without a fallback. Throws zentile::Error.
void check_mesh_indices(const MeshView &mesh);

} // namespace zentile
