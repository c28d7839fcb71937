// The thumbnail's OBJ reading and front-view frame.

#include "core/geometry/thumbnail_frame.h"

#include "core/util/log.h"

#include "../../support/test_support.h"

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

using Tris = std::vector<std::array<int, 3>>;

// The read mesh: vertices, triangles and the box shown.
struct Thumb
{
    MeshData mesh;
    Tris tris;
    std::optional<std::array<double, 4>> bbox;
};

Thumb thumb_of(MeshData mesh)
{
    Thumb t;
    for (const int c : mesh.face_vertex_counts)
        EXPECT_EQ(c, 3);
    for (std::size_t k = 0; k + 2 < mesh.face_vertex_indices.size(); k += 3)
        t.tris.push_back(
            {mesh.face_vertex_indices[k], mesh.face_vertex_indices[k + 1], mesh.face_vertex_indices[k + 2]});
    t.bbox = thumbnail_bounds(mesh);
    t.mesh = std::move(mesh);
    return t;
}

Thumb read(const char *text, const std::optional<QStringList> &sel = std::nullopt,
           std::vector<std::string> *console = nullptr)
{
    const QString path = write_file(test_output_dir() + QStringLiteral("/m.obj"), text);
    if (console)
        set_log_sink([console](const std::string &l) { console->push_back(l); });
    MeshData m = read_thumbnail_obj(path, sel);
    set_log_sink({});
    return thumb_of(std::move(m));
}

} // namespace

TEST(ThumbnailReading, FacesAndVerticesAreReadTolerantly)
{
    struct Case
    {
        const char *what;
        const char *obj;
        size_t verts;
        Tris tris;
    };
    const Case cases[] = {
        {"quad fan",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1/1/1 2/2/2 3/3/3 4/4/4\n",
         4,
         {{0, 1, 2}, {0, 2, 3}}},
        {"non-integer tokens skipped", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 x 3\n", 3, {{0, 1, 2}}},
        {"short vertex line ignored, plus sign taken",
         "v 1 2\nv +1.5 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n",
         3,
         {{0, 1, 2}}},
        {"a bad coordinate ends the reading",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\nv 1 1 nope\nf 1 2 3\n",
         3,
         {{0, 1, 2}}},
        {"negative indices are kept, not resolved", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -1 1 2\n", 3, {{-2, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Thumb m = read(c.obj);
        EXPECT_EQ(m.mesh.points.size(), c.verts);
        EXPECT_EQ(m.tris, c.tris);
    }
    // The negative index is not in the box: only vertices 0 and 1 are used validly.
    const Thumb neg = read("v 0 0 0\nv 1 0 0\nv 5 5 0\nf -1 1 2\n");
    ASSERT_TRUE(neg.bbox);
    EXPECT_EQ(*neg.bbox, (std::array<double, 4>{0, 0, 1, 0}));
}

TEST(ThumbnailReading, SelectedGroupsAreShownAndFramed)
{
    const char *obj = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 10 10 0\nv 12 10 0\nv 12 12 0\n"
                      "g label front\nf 1 2 3\ng cap\nf 4 5 6\n";
    const Thumb front = read(obj, QStringList{QStringLiteral("Label Front")});
    EXPECT_EQ(front.tris, (Tris{{0, 1, 2}}));
    EXPECT_EQ(*front.bbox, (std::array<double, 4>{0, 0, 1, 1}));

    std::vector<std::string> console;
    const Thumb none = read(obj, QStringList{QStringLiteral("Nothing")}, &console);
    EXPECT_EQ(none.tris.size(), 2u);
    EXPECT_EQ(*none.bbox, (std::array<double, 4>{0, 0, 12, 12}));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], "[ProductThumbnail] Group filter yielded 0 faces \u2014 bbox from all geometry");

    // Faces before the first group line count as selected.
    const Thumb early = read("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 0\nf 1 2 3\ng cap\nf 2 3 4\n",
                             QStringList{QStringLiteral("x")});
    EXPECT_EQ(early.tris, (Tris{{0, 1, 2}}));

    // Non-ASCII names match per character.
    const Thumb accent = read("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 5 5 0\ng \xc3\x89tiquette\nf 1 2 3\ng b\nf 2 3 4\n",
                              QStringList{QStringLiteral("\u00c9tiquette")});
    EXPECT_EQ(accent.tris, (Tris{{0, 1, 2}}));
}

TEST(ThumbnailReading, FrameKeepsTheAspectAndAMinimumHalf)
{
    const ThumbnailFrame f = thumbnail_frame({-1, -0.5, 1, 0.5}, QSize(180, 120));
    EXPECT_DOUBLE_EQ(f.right - f.left, 3.6);
    EXPECT_DOUBLE_EQ(f.top - f.bottom, 2.4);
    const ThumbnailFrame point = thumbnail_frame({3, 3, 3, 3}, QSize(120, 120));
    EXPECT_DOUBLE_EQ(point.top - point.bottom, 2.0);
    EXPECT_DOUBLE_EQ(point.left, 2.0);
    const Thumb missing = thumb_of(read_thumbnail_obj(QStringLiteral("/no/such.obj"), std::nullopt));
    EXPECT_TRUE(missing.mesh.points.empty());
    EXPECT_FALSE(missing.bbox);
}
