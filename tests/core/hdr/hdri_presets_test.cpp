#include "core/hdr/radiance_hdr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zentile {
namespace {

struct Stats
{
    double mean_upper = 0; // mean luminance of the upper hemisphere
    double mean_lower = 0;
    float max_upper = 0;
    float max_lower = 0;
};

Stats stats_of(const HdrPixels &img)
{
    Stats s;
    const int half = img.height / 2;
    for (int row = 0; row < img.height; ++row) {
        for (int x = 0; x < img.width; ++x) {
            const float *p = img.pixel(x, row);
            const float lum = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
            const bool upper = row >= half; // rows are bottom-up
            (upper ? s.mean_upper : s.mean_lower) += lum;
            float &m = upper ? s.max_upper : s.max_lower;
            m = std::max(m, lum);
        }
    }
    const double n = double(img.width) * half;
    s.mean_upper /= n;
    s.mean_lower /= n;
    return s;
}

TEST(HdriPresets, FiveSmallEnvironmentsThatLookLikeTheirNames)
{
    struct Case
    {
        const char *file;
        double min_upper_mean, max_upper_mean;
        float min_upper_max; // a light source brighter than this above the horizon
    };
    const Case cases[] = {
        {"studio.hdr", 0.2, 3.0, 8.0f},    // dark room, bright soft boxes
        {"parking.hdr", 0.8, 3.0, 1.5f},   // even overcast sky
        {"warehouse.hdr", 0.2, 3.0, 5.0f}, // high windows and skylights
        {"night.hdr", 0.0, 0.5, 50.0f},    // dark, a few bright lights
        {"sky.hdr", 0.8, 5.0, 1000.0f},    // blue sky and the sun
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const auto img = _parse_radiance_hdr(QStringLiteral(ZENTILE_RESOURCES_DIR "/hdri/") +
                                             QLatin1String(c.file));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, 512);
        EXPECT_EQ(img->height, 256);
        const Stats s = stats_of(*img);
        EXPECT_GE(s.mean_upper, c.min_upper_mean);
        EXPECT_LE(s.mean_upper, c.max_upper_mean);
        EXPECT_GE(s.max_upper, c.min_upper_max);
        // The ground is darker than what lights it.
        EXPECT_LT(s.mean_lower, s.mean_upper * 1.5 + 0.05);
    }
}

TEST(HdriPresets, SkyIsBlueAboveAndNightIsDarkest)
{
    const QString dir = QStringLiteral(ZENTILE_RESOURCES_DIR "/hdri/");
    const auto sky = _parse_radiance_hdr(dir + QStringLiteral("sky.hdr"));
    const auto night = _parse_radiance_hdr(dir + QStringLiteral("night.hdr"));
    ASSERT_TRUE(sky && night);
    const float *zenith = sky->pixel(0, sky->height - 1);
    EXPECT_GT(zenith[2], zenith[0] * 2);
    double night_sum = 0;
    for (const float v : night->rgb)
        night_sum += std::min(v, 1.0f);
    double sky_sum = 0;
    for (const float v : sky->rgb)
        sky_sum += std::min(v, 1.0f);
    EXPECT_LT(night_sum * 5, sky_sum);
}

} // namespace
} // namespace zentile
