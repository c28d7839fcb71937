#include "core/masks/smooth_fit.h"

#include "core/raster/image_ops.h"

#include <gtest/gtest.h>

#include <random>

using namespace zentile;

namespace {

// The frame with the box pasted on 0, scaled by the toolkit as the preview sites did.
QImage whole_scaled(const QImage &box, QPoint at, QSize frame, QSize target)
{
    QImage whole(frame, QImage::Format_Grayscale8);
    whole.fill(0);
    paste(whole, box, at);
    return to_grey(whole.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage part_on_target(const ScaledPart &part, QSize target)
{
    QImage out(target, QImage::Format_Grayscale8);
    out.fill(0);
    if (!part.grey.isNull())
        paste(out, part.grey, part.at);
    return out;
}

QImage noise(QSize size, std::mt19937 &rng, bool antialiased_edges)
{
    QImage img(size, QImage::Format_Grayscale8);
    std::uniform_int_distribution<int> v(0, 255);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const bool edge = x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1;
            img.scanLine(y)[x] = uchar(antialiased_edges && !edge ? 255 : v(rng));
        }
    return img;
}

} // namespace

// Up, down and mixed scales, boxes inside, at the edges and covering the whole frame:
// the part equals the toolkit's scaling of the whole frame, byte for byte.
TEST(SmoothScalePart, EqualsTheToolkitScalingOfTheWholeFrame)
{
    struct Case
    {
        QSize frame, target;
    };
    const Case cases[] = {
        {{2041, 2889}, {2046, 2897}}, // combined preview: a hair up
        {{1017, 1439}, {1024, 1448}}, // staging texture
        {{2894, 4095}, {2893, 4094}}, // mask-only: a pixel down
        {{1024, 1024}, {1023, 1023}}, // the least frame scaled by area
        {{300, 200}, {137, 411}},     // down x, up y
        {{123, 457}, {400, 100}},     // up x, down y
        {{97, 61}, {31, 17}},         // strongly down
        {{50, 40}, {50, 40}},         // unchanged
    };
    std::mt19937 rng(7);
    for (const Case &c : cases) {
        ASSERT_TRUE(scaled_by_area(c.frame, c.target));
        const int w = c.frame.width(), h = c.frame.height();
        const QRect boxes[] = {
            {w / 3, h / 4, std::max(1, w / 5), std::max(1, h / 6)},
            {0, 0, std::max(1, w / 4), std::max(1, h / 5)},
            {w - std::max(1, w / 7), h - std::max(1, h / 3), std::max(1, w / 7), std::max(1, h / 3)},
            {0, h / 2, w, 1},
            {w - 1, 0, 1, h},
            {0, 0, w, h},
        };
        for (const QRect &b : boxes) {
            for (const bool flat : {false, true}) {
                const QImage box = noise(b.size(), rng, flat);
                const ScaledPart part = smooth_scale_part(box, b.topLeft(), c.frame, c.target);
                EXPECT_EQ(part_on_target(part, c.target), whole_scaled(box, b.topLeft(), c.frame, c.target))
                    << c.frame.width() << "x" << c.frame.height() << " -> " << c.target.width() << "x"
                    << c.target.height() << ", box " << b.x() << "," << b.y() << " " << b.width() << "x"
                    << b.height();
            }
        }
    }
}

// The part stays near the box: its reach, not the frame.
TEST(SmoothScalePart, ComputesOnlyWhatTheBoxReaches)
{
    const QImage box(10, 10, QImage::Format_Grayscale8);
    QImage filled = box;
    filled.fill(255);
    const ScaledPart part = smooth_scale_part(filled, QPoint(500, 700), QSize(2041, 2889), QSize(2046, 2897));
    ASSERT_FALSE(part.grey.isNull());
    EXPECT_LE(part.grey.width(), 13);
    EXPECT_LE(part.grey.height(), 13);
    EXPECT_NEAR(part.at.x(), 501, 2);
    EXPECT_NEAR(part.at.y(), 702, 2);
}

// Below a megapixel and above half scale the toolkit paints instead (sites take the
// whole frame there).
TEST(SmoothScalePart, KnowsWhereTheToolkitPaints)
{
    EXPECT_FALSE(scaled_by_area({596, 843}, {595, 842}));
    EXPECT_FALSE(scaled_by_area({1023, 1025}, {1022, 1024}));
    EXPECT_FALSE(scaled_by_area({800, 800}, {400, 800}));
    EXPECT_TRUE(scaled_by_area({800, 800}, {399, 800}));
    EXPECT_TRUE(scaled_by_area({1024, 1024}, {1030, 1030}));
}
