// Real USDA files made by others: read without error, with the Mesh prims, point
// counts and "st" data that tinyusdz reads from the same files.

#include "core/usd/usd_stage.h"
#include "support/test_support.h"
#include "usd_test_helpers.h"

#include <gtest/gtest.h>

#include <cctype>

namespace zentile {
namespace {

struct FixtureCase
{
    const char *file;
    std::size_t meshes; // Mesh prims in the file
    bool some_st;       // at least one mesh has "st"
};

class UsdFixtures : public ::testing::TestWithParam<FixtureCase>
{};

TEST_P(UsdFixtures, ReadLikeTinyusdz)
{
    const FixtureCase &c = GetParam();
    const auto path_opt = test::shared_fixture(QStringLiteral("usd/") + QString::fromUtf8(c.file));
    if (!path_opt)
        GTEST_SKIP() << "shared fixture absent (../shared/fixtures/usd/" << c.file << "), skipped";
    const UsdStagePtr stage = UsdStage::open(*path_opt);
    const auto ours = test::mesh_summaries(*stage);
    EXPECT_EQ(ours.size(), c.meshes);
    bool st = false;
    for (const auto &m : ours) {
        EXPECT_TRUE(m.points && *m.points > 0) << m.path;
        st = st || m.st.has_value();
    }
    EXPECT_EQ(st, c.some_st);
    std::string why;
    const auto theirs = test::tinyusdz_meshes(*path_opt, &why);
    if (!theirs)
        GTEST_SKIP() << why;
    test::expect_same_meshes(ours, *theirs);
}

INSTANTIATE_TEST_SUITE_P(Shared, UsdFixtures,
                         ::testing::Values(FixtureCase{"blender5_cube.usda", 1, true},
                                           FixtureCase{"tinyusdz_cube-indexed-primvar.usda", 1, false},
                                           FixtureCase{"usdwg_TextureCoordinateTest.usda", 5, false}),
                         [](const ::testing::TestParamInfo<FixtureCase> &param_info) {
                             std::string n;
                             for (const char *p = param_info.param.file; *p && *p != '.'; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

} // namespace
} // namespace zentile
