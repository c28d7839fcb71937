#include "core/geometry/unwrap_roi_remap.h"

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

TEST(UnwrapRoiRemap, Raster)
{
    EXPECT_EQ(unwrap_roi_raster(std::nullopt), QSize(2048, 2048));
    EXPECT_EQ(unwrap_roi_raster(PageSize{612, 792}), QSize(2048, 2650)); // 2650.35 truncated
    EXPECT_EQ(unwrap_roi_raster(PageSize{300, 0}), QSize(2048, 2048));
    EXPECT_EQ(unwrap_roi_raster(PageSize{2000, 1000}), QSize(2048, 1024));
}

TEST(UnwrapRoiRemap, RectanglesIntoTheSquare)
{
    struct Case
    {
        const char *name;
        std::optional<PageSize> page;
        std::vector<NormRect> in;
        std::vector<NormRect> want;
    };
    const Case cases[] = {
        // A union wider than tall: centred vertically in its square.
        {"wider than tall",
         PageSize{100, 100},
         {{0.1, 0.2, 0.2, 0.3}, {0.5, 0.2, 0.2, 0.3}},
         {{0, 0.25, 1.0 / 3, 0.5}, {2.0 / 3, 0.25, 1.0 / 3, 0.5}}},
        // Taller than wide: centred horizontally.
        {"taller than wide",
         std::nullopt,
         {{0.4, 0.1, 0.1, 0.2}, {0.4, 0.5, 0.1, 0.3}},
         {{3.0 / 7, 0, 1.0 / 7, 0.2 / 0.7}, {3.0 / 7, 0.4 / 0.7, 1.0 / 7, 0.3 / 0.7}}},
        // On the page's edges: the square reaches outside the page.
        {"on the edge", PageSize{100, 100}, {{0.0, 0.0, 1.0, 0.5}}, {{0, 0.25, 1, 0.5}}},
        // One rectangle inside a page of aspect 2 (1024 pixels high).
        {"inside, wide page", PageSize{200, 100}, {{0.25, 0.25, 0.5, 0.5}}, {{0, 0.25, 1, 0.5}}},
        {"none", std::nullopt, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NormRect> got = unwrap_rois_in_square(c.in, c.page);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-12);
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-12);
            EXPECT_NEAR(got[i].w, c.want[i].w, 1e-12);
            EXPECT_NEAR(got[i].h, c.want[i].h, 1e-12);
        }
    }
}

} // namespace
} // namespace zentile
