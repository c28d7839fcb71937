// The crate reader on the real Blender cube, compared with its text twin.

#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "stage_compare.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace zentile {
namespace {

TEST(CrateReader, BlenderCubeReadsAsItsTextTwin)
{
    ZT_SHARED_FIXTURE(crate_path, "usd/blender5_cube.usdc");
    ZT_SHARED_FIXTURE(text_path, "usd/blender5_cube.usda");
    const UsdStagePtr crate = UsdStage::open(crate_path);
    const UsdStagePtr text = UsdStage::open(text_path);
    EXPECT_EQ(crate->root_layer_path(), crate_path);
    // The text file spells one attribute "subdivisonScheme"; the binary one does not.
    test::expect_same_stage(*crate, *text, {{"subdivisonScheme", "subdivisionScheme"}});
    // and the comparison does see that difference when not told about it
    EXPECT_NONFATAL_FAILURE(test::expect_same_stage(*crate, *text), "attribute names");

    const UsdPrim *mesh_prim = crate->get_prim_at_path("/root/Cube/Cube_001");
    ASSERT_NE(mesh_prim, nullptr);
    UsdGeomMesh mesh(const_cast<UsdPrim &>(*mesh_prim));
    const std::vector<float> points{-1, -1, -1, -1, -1, 1, -1, 1, -1, -1, 1, 1,
                                    1,  -1, -1, 1,  -1, 1, 1,  1, -1, 1,  1, 1};
    EXPECT_EQ(mesh.get_points(), points);
    EXPECT_EQ(mesh.get_face_vertex_counts(), (std::vector<int>(6, 4)));
    EXPECT_EQ(mesh.get_face_vertex_indices(),
              (std::vector<int>{0, 1, 3, 2, 2, 3, 7, 6, 6, 7, 5, 4, 4, 5, 1, 0, 2, 6, 4, 0, 7, 3, 1, 5}));
    const auto st = mesh.get_primvar2("st");
    ASSERT_TRUE(st.has_value());
    ASSERT_EQ(st->size(), 48u);
    EXPECT_FLOAT_EQ((*st)[0], 0.375f);
    EXPECT_FLOAT_EQ((*st)[47], 0.75f);
    EXPECT_EQ(mesh.get_primvar_interpolation("st"), "faceVarying");
    EXPECT_EQ(test::mesh_summaries(*crate).size(), 1u);
    const UsdAttribute *scheme = mesh_prim->find_attribute("subdivisionScheme");
    ASSERT_NE(scheme, nullptr);
    EXPECT_EQ(scheme->variability, "uniform");
    EXPECT_EQ(scheme->default_value.as_text(), "none");
}

} // namespace
} // namespace zentile
