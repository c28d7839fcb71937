#pragma once
// The one mesh of the program: points, corners per face, 0-based point index per
// corner, UVs with optional per-corner UV indices (an empty UV index list: none).
// The staging viewport and the studio viewer hold it in floats as they draw it; the
// export, the product records and the thumbnail hold it in doubles, the reals of the
// model file as read, so files are written from the numbers the user gave. Mesh::View borrows a mesh's
// arrays. Any thread.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zentile {

using Point3f = std::array<float, 3>;
using Uv2f = std::array<float, 2>;

template <class Real>
struct Mesh
{
    // The arrays, borrowed for a call (only read).
    struct View
    {
        std::span<const std::array<Real, 3>> points;
        std::span<const std::int32_t> face_vertex_counts;
        std::span<const std::int32_t> face_vertex_indices;
        std::span<const std::array<Real, 2>> uvs;
        std::span<const std::int32_t> uv_indices; // empty: none
    };

    std::vector<std::array<Real, 3>> points;
    std::vector<std::int32_t> face_vertex_counts;
    std::vector<std::int32_t> face_vertex_indices; // 0-based
    std::vector<std::array<Real, 2>> uvs;
    std::vector<std::int32_t> uv_indices; // empty: none

    // The same mesh in this precision (the studio's float mesh cached for export).
    template <class Other>
    [[nodiscard]] static Mesh from(const Mesh<Other> &other)
    {
        return {convert(other.points), other.face_vertex_counts, other.face_vertex_indices, convert(other.uvs),
                other.uv_indices};
    }

    [[nodiscard]] View view() const
    {
        return {points, face_vertex_counts, face_vertex_indices, uvs, uv_indices};
    }
    [[nodiscard]] bool empty() const { return points.empty(); }
    // UVs are face-varying when the UV index list (or, without one, the UV list) is
    // as long as the face-vertex index list, else per point.
    [[nodiscard]] bool uvs_face_varying() const
    {
        const std::size_t n = uv_indices.empty() ? uvs.size() : uv_indices.size();
        return n == face_vertex_indices.size();
    }

    template <class Other, std::size_t N>
    static std::vector<std::array<Real, N>> convert(const std::vector<std::array<Other, N>> &in)
    {
        std::vector<std::array<Real, N>> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            for (std::size_t k = 0; k < N; ++k)
                out[i][k] = static_cast<Real>(in[i][k]);
        return out;
    }
};

using MeshArrays = Mesh<float>; // as drawn
using MeshData = Mesh<double>;  // as read from a model file and written
using MeshView = MeshArrays::View;

// The check every mesh passes before anything reads through its indices: points
// finite, no negative count, the counts adding up to the corner list, every point
// index inside the points. Throws zentile::Error naming the first fault.
void check_mesh_faces(const MeshArrays::View &mesh);
void check_mesh_faces(const MeshData::View &mesh);

// check_mesh_faces and every UV index inside the UVs: for drawing that reads UVs
// through the UV indices without a fallback. Throws zentile::Error.
void check_mesh_indices(const MeshArrays::View &mesh);
void check_mesh_indices(const MeshData::View &mesh);

} // namespace zentile
