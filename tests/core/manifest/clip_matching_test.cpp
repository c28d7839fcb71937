// The application's own matchings in 64-bit floats, where they differ from the
// engine's 32-bit ones.

#include "core/manifest/clip_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentile;

TEST(ClipMatching, IntersectionAndArea)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        ClipBox a, b;
        std::optional<ClipBox> expected;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 2, 15, 8}, ClipBox{5, 2, 10, 8}},
        {"touching edge", {0, 0, 10, 10}, {10, 0, 20, 10}, std::nullopt},
        {"touching corner", {0, 0, 10, 10}, {10, 10, 20, 20}, std::nullopt},
        {"inverted", {10, 10, 0, 0}, {0, 0, 10, 10}, std::nullopt},
        {"NaN in the second", {0, 0, 10, 10}, {nan, 0, 5, 5}, std::nullopt},
        {"NaN in the first", {0, 0, nan, 10}, {0, 0, 5, 5}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(box_intersection(c.a, c.b), c.expected);
    }
    EXPECT_EQ(box_area({10, 10, 0, 0}), 100.0);
    EXPECT_EQ(box_text({1, 2.5, 3, 4}), "(1.0, 2.5, 3.0, 4.0)");
}

TEST(ClipMatching, WorksInDoublePrecision)
{
    // A hair more than half: matched here; in 32-bit floats it rounds to exactly half.
    const ClipBox clip{0, 0, 10, 10};
    const std::vector<ClipBox> images = {{5 - 1e-10, 0, 15, 10}};
    EXPECT_EQ(best_image_for_clip(clip, images), 0);
    // A hair less than half on the image: refused here, accepted after float rounding.
    const ClipBox image{0, 0, 10, 10};
    const std::vector<ClipBox> clips = {{5 + 1e-10, 0, 15, 10}};
    EXPECT_EQ(best_clip_for_image(image, clips), -1);
}

TEST(ClipMatching, ScoreIsOverlapTimesReciprocalOfTheFlooredRatio)
{
    // Both clips lie wholly on the image; a ratio below 0.01 counts as 0.01, so the
    // tiny one does not outscore the one of exactly 1/100 and the first stays.
    const ClipBox image{0, 0, 100, 100};
    const std::vector<ClipBox> clips = {{0, 0, 10, 10}, {50, 50, 50.1, 50.1}, {0, 0, 50, 50}};
    EXPECT_EQ(best_clip_for_image(image, clips), 0);
    EXPECT_EQ(best_clips_for_images(std::vector<ClipBox>{image, {200, 0, 210, 10}}, clips),
              (std::vector<int>{0, -1}));
}
