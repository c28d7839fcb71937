// The one mesh: its check in both precisions, and the change of precision.

#include "core/geometry/mesh.h"

#include "core/util/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zentile;

namespace {

template <class M>
std::string fault_of(const M &mesh, bool with_uvs)
{
    try {
        if (with_uvs)
            check_mesh_indices(mesh.view());
        else
            check_mesh_faces(mesh.view());
    } catch (const Error &e) {
        return e.what();
    }
    return {};
}

} // namespace

TEST(Mesh, OneCheckForTheViewersAndTheExport)
{
    MeshData good{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {3}, {0, 1, 2}, {{0, 0}, {1, 1}}, {0, 1, 1}};
    struct Case
    {
        const char *what;
        MeshData mesh;
        bool with_uvs;
        std::string fault; // empty: passes
    };
    Case cases[] = {
        {"a whole mesh", good, true, ""},
        {"a counted corner too many", good, false,
         "the face-vertex counts add up to 4 but there are 3 face-vertex indices"},
        {"a point index past the end", good, false,
         "face-vertex index 3 at corner 2 lies outside the 3 points"},
        {"a negative count", good, false, "face 0 has a negative vertex count"},
        {"a UV index past the end", good, true, "UV index 2 at entry 2 lies outside the 2 UVs"},
        {"UV indices not read by the face check", good, false, ""},
        {"a point not finite", good, false, "point 1 has a coordinate that is not a finite number"},
    };
    cases[1].mesh.face_vertex_counts = {4};
    cases[2].mesh.face_vertex_indices[2] = 3;
    cases[3].mesh.face_vertex_counts = {-1, 4};
    cases[4].mesh.uv_indices[2] = 2;
    cases[5].mesh.uv_indices[2] = 2;
    cases[6].mesh.points[1][2] = std::numeric_limits<double>::infinity();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fault_of(c.mesh, c.with_uvs), c.fault);
        // the float mesh the viewers draw meets the same check with the same words
        EXPECT_EQ(fault_of(MeshArrays::from(c.mesh), c.with_uvs), c.fault);
    }
}

TEST(Mesh, FloatMeshesWidenExactlyAndUvsFollowTheirIndices)
{
    MeshArrays drawn{{{0.1f, -2.5f, 1e7f}}, {1}, {0}, {{0.3f, 0.7f}}, {}};
    const MeshData cached = MeshData::from(drawn);
    EXPECT_EQ(cached.points[0][0], double(0.1f));
    EXPECT_EQ(cached.points[0][2], 1e7);
    EXPECT_EQ(cached.uvs[0][1], double(0.7f));
    EXPECT_EQ(cached.face_vertex_indices, drawn.face_vertex_indices);
    EXPECT_EQ(MeshArrays::from(cached).points, drawn.points);

    // face-varying: as many UVs (or UV indices) as corners
    MeshData m{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {4}, {0, 1, 2, 3}, {{0, 0}, {1, 0}, {1, 1}}, {}};
    EXPECT_FALSE(m.uvs_face_varying());
    m.uv_indices = {0, 1, 2, 2};
    EXPECT_TRUE(m.uvs_face_varying());
    m.uv_indices.clear();
    m.uvs.push_back({0, 1});
    EXPECT_TRUE(m.uvs_face_varying());
}
