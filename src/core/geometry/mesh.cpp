#include "core/geometry/mesh.h"

#include "core/util/error.h"

#include <cmath>
#include <string>

namespace zentile {

namespace {

template <class View>
void check_faces(const View &mesh)
{
    const std::size_t point_count = mesh.points.size();
    for (std::size_t i = 0; i < point_count; ++i)
        for (const auto c : mesh.points[i])
            if (!std::isfinite(c))
                throw Error("point " + std::to_string(i) + " has a coordinate that is not a finite number");
    std::size_t total = 0;
    for (std::size_t f = 0; f < mesh.face_vertex_counts.size(); ++f) {
        if (mesh.face_vertex_counts[f] < 0)
            throw Error("face " + std::to_string(f) + " has a negative vertex count");
        total += static_cast<std::size_t>(mesh.face_vertex_counts[f]);
    }
    if (total != mesh.face_vertex_indices.size())
        throw Error("the face-vertex counts add up to " + std::to_string(total) + " but there are " +
                    std::to_string(mesh.face_vertex_indices.size()) + " face-vertex indices");
    for (std::size_t i = 0; i < mesh.face_vertex_indices.size(); ++i)
        if (mesh.face_vertex_indices[i] < 0 ||
            static_cast<std::size_t>(mesh.face_vertex_indices[i]) >= point_count)
            throw Error("face-vertex index " + std::to_string(mesh.face_vertex_indices[i]) + " at corner " +
                        std::to_string(i) + " lies outside the " + std::to_string(point_count) + " points");
}

template <class View>
void check_indices(const View &mesh)
{
    check_faces(mesh);
    const std::size_t uv_count = mesh.uvs.size();
    for (std::size_t i = 0; i < mesh.uv_indices.size(); ++i)
        if (mesh.uv_indices[i] < 0 || static_cast<std::size_t>(mesh.uv_indices[i]) >= uv_count)
            throw Error("UV index " + std::to_string(mesh.uv_indices[i]) + " at entry " + std::to_string(i) +
                        " lies outside the " + std::to_string(uv_count) + " UVs");
}

} // namespace

void check_mesh_faces(const MeshArrays::View &mesh)
{
    check_faces(mesh);
}

void check_mesh_faces(const MeshData::View &mesh)
{
    check_faces(mesh);
}

void check_mesh_indices(const MeshArrays::View &mesh)
{
    check_indices(mesh);
}

void check_mesh_indices(const MeshData::View &mesh)
{
    check_indices(mesh);
}

} // namespace zentile
