#include "ui/viewer/viewer_geometry.h"

#include "core/util/error.h"

#include <cmath>
#include <string>

namespace zentile {

namespace {

Vec3f sub(const Vec3f &a, const Vec3f &b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec3f cross(const Vec3f &a, const Vec3f &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float length(const Vec3f &v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// (p1 - p0) x (p2 - p0) of the face's first three corners, unit length when longer
// than 1e-8.
Vec3f face_normal(const MeshView &mesh, size_t offset)
{
    const Vec3f &p0 = mesh.points[static_cast<size_t>(mesh.face_vertex_indices[offset])];
    const Vec3f &p1 = mesh.points[static_cast<size_t>(mesh.face_vertex_indices[offset + 1])];
    const Vec3f &p2 = mesh.points[static_cast<size_t>(mesh.face_vertex_indices[offset + 2])];
    Vec3f n = cross(sub(p1, p0), sub(p2, p0));
    const float len = length(n);
    if (len > 1e-8f)
        n = {n[0] / len, n[1] / len, n[2] / len};
    return n;
}

} // namespace

Mat4f _perspective(float fovy, float aspect, float z_near, float z_far)
{
    return perspective_matrix<float>(fovy, aspect, z_near, z_far);
}

Mat4f _rx(float degrees)
{
    return rotation_matrix<float>(degrees, 1, 0, 0);
}

Mat4f _ry(float degrees)
{
    return rotation_matrix<float>(degrees, 0, 1, 0);
}

Mat4f _t(float x, float y, float z)
{
    return translation_matrix<float>(x, y, z);
}

std::vector<Vec3f> _compute_normals(const MeshView &mesh)
{
    std::vector<Vec3f> normals(mesh.points.size(), Vec3f{0, 0, 0});
    size_t offset = 0;
    for (const std::int32_t count : mesh.face_vertex_counts) {
        const size_t k = static_cast<size_t>(count);
        if (k >= 3) {
            const Vec3f n = face_normal(mesh, offset);
            for (size_t j = 0; j < k; ++j) {
                Vec3f &acc = normals[static_cast<size_t>(mesh.face_vertex_indices[offset + j])];
                acc = {acc[0] + n[0], acc[1] + n[1], acc[2] + n[2]};
            }
        }
        offset += k;
    }
    for (Vec3f &n : normals) {
        const float len = length(n);
        if (len >= 1e-8f)
            n = {n[0] / len, n[1] / len, n[2] / len};
    }
    return normals;
}

std::vector<float> _build_triangles(const MeshView &mesh, bool smooth_normals)
{
    std::vector<float> records;
    if (mesh.points.empty())
        return records;
    check_mesh_faces(mesh);
    const std::vector<Vec3f> smooth = smooth_normals ? _compute_normals(mesh) : std::vector<Vec3f>{};
    const bool has_uvs = !mesh.uvs.empty();
    // Face-varying UVs without indices are read per corner, as the staging viewport does.
    const bool per_corner = has_uvs && mesh.uv_indices.empty() &&
                            mesh.uvs.size() == mesh.face_vertex_indices.size();
    size_t triangles = 0;
    for (const std::int32_t k : mesh.face_vertex_counts)
        triangles += k >= 3 ? static_cast<size_t>(k - 2) : 0;
    records.reserve(triangles * 3 * kRecordFloats);

    size_t offset = 0;
    for (const std::int32_t count : mesh.face_vertex_counts) {
        const size_t k = static_cast<size_t>(count);
        if (k >= 3) {
            const bool indexed = !mesh.uv_indices.empty() && mesh.uv_indices.size() >= offset + k;
            const Vec3f fn = face_normal(mesh, offset);
            const auto corner = [&](size_t j) {
                const size_t v = static_cast<size_t>(mesh.face_vertex_indices[offset + j]);
                const Vec3f &p = mesh.points[v];
                const Vec3f &n = smooth_normals ? smooth[v] : fn;
                Uv2f uv{0, 0};
                if (has_uvs) {
                    const std::int64_t ui = indexed      ? mesh.uv_indices[offset + j]
                                            : per_corner ? static_cast<std::int64_t>(offset + j)
                                                         : static_cast<std::int64_t>(v);
                    const bool inside = ui >= 0 && static_cast<size_t>(ui) < mesh.uvs.size();
                    uv = mesh.uvs[inside ? static_cast<size_t>(ui) : 0];
                }
                records.insert(records.end(), {p[0], p[1], p[2], n[0], n[1], n[2], uv[0], uv[1]});
            };
            for (size_t i = 1; i + 1 < k; ++i) {
                corner(0);
                corner(i);
                corner(i + 1);
            }
        }
        offset += k;
    }
    return records;
}

MeshArrays default_cube()
{
    MeshArrays cube;
    cube.points = {
        {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
        {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1},
        {1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1},
    };
    cube.face_vertex_counts.assign(6, 4);
    for (std::int32_t i = 0; i < 24; ++i) {
        cube.face_vertex_indices.push_back(i);
        cube.uv_indices.push_back(i);
    }
    for (int f = 0; f < 6; ++f)
        cube.uvs.insert(cube.uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    return cube;
}

} // namespace zentile
