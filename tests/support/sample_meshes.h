#pragma once
// Small meshes and OBJ texts shared by the writer and reader tests.

#include "core/geometry/mesh.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace zentile::test {

// A unit quad, UVs per point (also one per corner, since it has one face).
inline MeshData quad_mesh()
{
    MeshData m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    m.face_vertex_counts = {4};
    m.face_vertex_indices = {0, 1, 2, 3};
    m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return m;
}

// A pentagon with indexed face-varying UVs (indices 4..0, so reversed).
inline MeshData pentagon_mesh()
{
    MeshData m;
    m.points = {{0, 0, 0}, {2, 0, 0}, {2.5, 1.5, 0}, {1, 2.25, 0}, {-0.5, 1.5, 0}};
    m.face_vertex_counts = {5};
    m.face_vertex_indices = {0, 1, 2, 3, 4};
    m.uvs = {{0.2, 0}, {0.8, 0}, {1, 0.6}, {0.5, 1}, {0, 0.6}};
    m.uv_indices = std::vector<int>{4, 3, 2, 1, 0};
    return m;
}

// Two quads sharing an edge: 6 points, 8 corners.
inline MeshData two_quads(int uv_count)
{
    MeshData m;
    m.points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, -0.5}};
    m.face_vertex_counts = {4, 4};
    m.face_vertex_indices = {0, 1, 4, 3, 1, 2, 5, 4};
    for (int i = 0; i < uv_count; ++i)
        m.uvs.push_back({i * 0.125, 1 - i * 0.0625});
    return m;
}

// Per-point UVs: one per point, fewer than the corners.
inline MeshData per_point_mesh()
{
    return two_quads(6);
}
// Face-varying UVs without indices: one per corner.
inline MeshData face_varying_mesh()
{
    return two_quads(8);
}
// Face-varying UVs through indices: 7 UVs, one index per corner.
inline MeshData indexed_mesh()
{
    MeshData m = two_quads(7);
    m.uv_indices = std::vector<int>{0, 1, 2, 3, 1, 4, 5, 6};
    return m;
}
// Points and faces but no UVs.
inline MeshData no_uv_mesh()
{
    MeshData m = quad_mesh();
    m.uvs.clear();
    return m;
}

// An OBJ with two groups: "Label" (a quad with UVs and normals) and "Cap" (a triangle).
inline QByteArray two_group_obj()
{
    return QByteArrayLiteral("# two groups\n"
                             "mtllib m.mtl\n"
                             "v 0 0 0\n"
                             "v 2 0 0\n"
                             "v 2 1 0\n"
                             "v 0 1 0\n"
                             "v 1 0.5 3\n"
                             "vt 0 0\n"
                             "vt 1 0\n"
                             "vt 1 1\n"
                             "vt 0 1\n"
                             "vn 0 0 1\n"
                             "g Label\n"
                             "usemtl paper\n"
                             "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
                             "g Cap\n"
                             "f 1 2 5\n");
}

} // namespace zentile::test
