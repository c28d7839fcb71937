#include "core/raster/image_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zentile;

namespace {

uchar grey_at(const QImage &img, int x, int y)
{
    return img.constScanLine(y)[x];
}

QImage grey_image(int w, int h, uchar v)
{
    return new_raster(QSize(w, h), QImage::Format_Grayscale8, RasterFill::grey(v));
}

} // namespace

TEST(ImageOps, GreyIsItuR601RoundedAndIgnoresAlpha)
{
    struct Case
    {
        uchar r, g, b, a;
        uchar grey;
    };
    const Case cases[] = {{2, 0, 0, 255, 1},   {128, 64, 200, 255, 99}, {255, 255, 255, 0, 255},
                          {0, 0, 0, 255, 0},   {255, 0, 0, 255, 76},    {0, 255, 0, 17, 150},
                          {0, 0, 255, 255, 29}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a));
        const QImage rgba = new_raster(QSize(3, 2), QImage::Format_RGBA8888, {{c.r, c.g, c.b, c.a}});
        const QImage grey = to_grey(rgba);
        ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
        EXPECT_EQ(grey_at(grey, 2, 1), c.grey);
        EXPECT_EQ(grey_at(to_grey(to_rgb(rgba)), 0, 0), c.grey);
    }
}

TEST(ImageOps, LightenAndMultiplyValues)
{
    struct Case
    {
        uchar a, b, lighten, multiply;
    };
    const Case cases[] = {{200, 128, 200, 100}, {0, 255, 255, 0},    {255, 255, 255, 255},
                          {1, 254, 254, 0},     {128, 128, 128, 64}, {254, 254, 254, 253}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << " " << int(c.b));
        QImage l = grey_image(2, 2, c.a);
        lighten(l, grey_image(2, 2, c.b));
        EXPECT_EQ(grey_at(l, 1, 1), c.lighten);
        QImage m = grey_image(2, 2, c.a);
        multiply(m, grey_image(2, 2, c.b));
        EXPECT_EQ(grey_at(m, 1, 1), c.multiply);
    }
}

TEST(ImageOps, CropFillsOutsideTheRasterAndPasteReplacesAllChannels)
{
    QImage src = new_raster(QSize(4, 4), QImage::Format_RGBA8888, {{10, 20, 30, 40}});
    const QImage out = crop(src, QRect(-2, -1, 4, 4));
    ASSERT_EQ(out.size(), QSize(4, 4));
    EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 0, 0));
    EXPECT_EQ(out.pixelColor(1, 3), QColor(0, 0, 0, 0));
    EXPECT_EQ(out.pixelColor(2, 0), QColor(0, 0, 0, 0));
    EXPECT_EQ(out.pixelColor(2, 1), QColor(10, 20, 30, 40));
    EXPECT_EQ(out.pixelColor(3, 3), QColor(10, 20, 30, 40));

    const QImage filled = crop(src, QRect(3, 3, 2, 2), {{1, 2, 3, 255}});
    EXPECT_EQ(filled.pixelColor(0, 0), QColor(10, 20, 30, 40));
    EXPECT_EQ(filled.pixelColor(1, 1), QColor(1, 2, 3, 255));

    // A transparent pixel pasted over an opaque one replaces it: nothing blends.
    QImage dst = new_raster(QSize(3, 3), QImage::Format_RGBA8888, {{255, 255, 255, 255}});
    paste(dst, new_raster(QSize(2, 2), QImage::Format_RGBA8888), QPoint(2, -1));
    EXPECT_EQ(dst.pixelColor(2, 0), QColor(0, 0, 0, 0));
    EXPECT_EQ(dst.pixelColor(1, 0), QColor(255, 255, 255, 255));
    EXPECT_EQ(dst.pixelColor(2, 1), QColor(255, 255, 255, 255));
}

TEST(ImageOps, LanczosKeepsConstantsAndIsCopyAtSameSize)
{
    const QImage grey = grey_image(37, 23, 173);
    for (const QSize s : {QSize(10, 7), QSize(100, 61), QSize(37, 5), QSize(1, 1)}) {
        const QImage r = resize_lanczos(grey, s);
        ASSERT_EQ(r.size(), s);
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                ASSERT_EQ(grey_at(r, x, y), 173) << x << "," << y << " at " << s.width() << "x" << s.height();
    }
    const QImage same = resize_lanczos(grey, grey.size());
    EXPECT_EQ(same, grey);
    EXPECT_TRUE(resize_lanczos(grey, QSize(0, 4)).isNull());
}

TEST(ImageOps, LanczosSupportGrowsWithReduction)
{
    // One-pixel lines every 8 pixels: reduced 8 times, every output pixel sees the
    // lines' average (about 255 / 8); a fixed 3-pixel support would alias to 0 or 255.
    QImage lines = grey_image(256, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; x += 8)
            lines.scanLine(y)[x] = 255;
    const QImage r = resize_lanczos(lines, QSize(32, 8));
    for (int x = 2; x < 30; ++x)
        EXPECT_NEAR(grey_at(r, x, 4), 32, 2) << x;
}

TEST(ImageOps, LanczosIsSymmetricAndKeepsEdges)
{
    // A step 0|255 resized keeps its mirror symmetry (out[x] + out[w-1-x] == 255).
    QImage step = grey_image(64, 3, 0);
    for (int y = 0; y < 3; ++y)
        for (int x = 32; x < 64; ++x)
            step.scanLine(y)[x] = 255;
    for (int w : {16, 24, 100, 200}) {
        const QImage r = resize_lanczos(step, QSize(w, 3));
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(int(grey_at(r, x, 1)) + int(grey_at(r, w - 1 - x, 1)), 255, 1) << w << " " << x;
        EXPECT_EQ(grey_at(r, 0, 1), 0);
        EXPECT_EQ(grey_at(r, w - 1, 1), 255);
    }
}

TEST(ImageOps, LanczosOfRgbaDoesNotBleedTransparentColour)
{
    // Red opaque beside transparent green: the resized edge stays red, not brown.
    QImage img = new_raster(QSize(16, 4), QImage::Format_RGBA8888, {{0, 255, 0, 0}});
    paste(img, new_raster(QSize(8, 4), QImage::Format_RGBA8888, {{255, 0, 0, 255}}), QPoint(0, 0));
    const QImage r = resize_lanczos(img, QSize(6, 4));
    for (int x = 0; x < 6; ++x) {
        const QColor c = r.pixelColor(x, 2);
        if (c.alpha() > 16) {
            EXPECT_LE(c.green(), 8) << x;
        }
    }
}

TEST(ImageOps, LanczosOfSparseImagesComputesWhatZerosWouldNotGive)
{
    // Zero regions are left uncomputed: the same image with a bright column down
    // each side (so no row and no column range is zero) gives the same result away
    // from those columns.
    struct Case
    {
        QImage::Format format;
        QSize in, out;
    };
    const Case cases[] = {
        {QImage::Format_Grayscale8, {401, 301}, {400, 300}}, // a member one pixel larger
        {QImage::Format_Grayscale8, {400, 300}, {133, 300}}, // width only
        {QImage::Format_Grayscale8, {400, 301}, {400, 97}},  // height only
        {QImage::Format_RGB888, {250, 180}, {90, 70}},       {QImage::Format_RGBA8888, {250, 180}, {310, 200}},
    };
    std::srand(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in.width()) + "x" + std::to_string(c.in.height()) + " format " +
                     std::to_string(int(c.format)));
        QImage sparse = new_raster(c.in, c.format);
        const int ch = sparse.depth() / 8;
        for (const QRect blob : {QRect(120, 40, 30, 25), QRect(60, 150, 7, 3), QRect(200, 100, 1, 1)}) {
            for (int y = blob.top(); y <= blob.bottom(); ++y)
                for (int x = blob.left(); x <= blob.right(); ++x)
                    for (int k = 0; k < ch; ++k)
                        sparse.scanLine(y)[x * ch + k] = uchar(std::rand() % 256);
        }
        QImage dense = sparse.copy();
        for (int y = 0; y < c.in.height(); ++y)
            for (int k = 0; k < ch; ++k) {
                dense.scanLine(y)[k] = 255;
                dense.scanLine(y)[(c.in.width() - 1) * ch + k] = 255;
            }
        const QImage a = resize_lanczos(sparse, c.out);
        const QImage b = resize_lanczos(dense, c.out);
        ASSERT_EQ(a.size(), c.out);
        // Far enough from the bright columns for no tap to reach them.
        const int margin = 4 * (c.in.width() / c.out.width() + 1);
        bool nonzero = false;
        for (int y = 0; y < c.out.height(); ++y)
            for (int x = margin * ch; x < (c.out.width() - margin) * ch; ++x) {
                const uchar va = a.constScanLine(y)[x];
                ASSERT_EQ(va, b.constScanLine(y)[x]) << "at byte " << x << ", row " << y;
                nonzero = nonzero || va != 0;
            }
        EXPECT_TRUE(nonzero);
    }
}

TEST(ImageOps, LanczosOfAPlacedPartEqualsTheWholeImage)
{
    // A part of a zero image resampled alone gives the bytes of the whole image's
    // resampling, where it says they are, and zeros elsewhere.
    struct Case
    {
        QSize frame, out;
        QRect part; // where the part lies in the frame (may reach past it)
    };
    const Case cases[] = {
        {{2893, 409}, {2892, 408}, {1500, 100, 300, 80}}, // a member one pixel larger
        {{401, 301}, {400, 300}, {0, 0, 40, 30}},         // at the corner
        {{401, 301}, {400, 300}, {380, 280, 40, 40}},     // past the far corner
        {{400, 300}, {133, 300}, {120, 40, 90, 50}},      // width only, reduced
        {{400, 301}, {400, 97}, {10, 200, 30, 101}},      // height only
        {{250, 180}, {610, 400}, {100, 60, 20, 7}},       // enlarged
        {{300, 200}, {300, 200}, {50, 50, 10, 10}},       // same size
        {{300, 200}, {299, 199}, {-5, -3, 12, 9}},        // before the origin
    };
    std::srand(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.frame.width()) + "x" + std::to_string(c.frame.height()) + " at " +
                     std::to_string(c.part.x()) + "," + std::to_string(c.part.y()));
        QImage part = grey_image(c.part.width(), c.part.height(), 0);
        // zero rows and columns at the part's edges, as a box render leaves them
        for (int y = 1; y < part.height() - 1; ++y)
            for (int x = 2; x < part.width() - 1; ++x)
                part.scanLine(y)[x] = std::rand() % 3 == 0 ? 0 : uchar(std::rand() % 256);
        QImage whole = grey_image(c.frame.width(), c.frame.height(), 0);
        paste(whole, part, c.part.topLeft());
        const QImage expected = resize_lanczos(whole, c.out);
        QPoint at;
        const QImage got = resize_lanczos_part(part, c.part.topLeft(), c.frame, c.out, at);
        ASSERT_FALSE(got.isNull());
        QImage placed = grey_image(c.out.width(), c.out.height(), 0);
        paste(placed, got, at);
        EXPECT_TRUE(QRect(QPoint(0, 0), c.out).contains(QRect(at, got.size())));
        for (int y = 0; y < c.out.height(); ++y)
            ASSERT_EQ(0, std::memcmp(placed.constScanLine(y), expected.constScanLine(y),
                                     std::size_t(c.out.width())))
                << "row " << y;
    }
    QPoint at;
    EXPECT_TRUE(resize_lanczos_part(grey_image(9, 9, 0), {3, 3}, {100, 100}, {50, 50}, at).isNull());
    EXPECT_TRUE(resize_lanczos_part(grey_image(9, 9, 200), {300, 3}, {100, 100}, {50, 50}, at).isNull());
}

TEST(ImageOps, LightenAtCombinesOnlyThePlacedPart)
{
    QImage dst = grey_image(10, 6, 50);
    QImage src = grey_image(4, 3, 100);
    src.scanLine(0)[0] = 10;
    lighten_at(dst, src, QPoint(8, 4)); // partly past the corner
    EXPECT_EQ(grey_at(dst, 8, 4), 50);
    EXPECT_EQ(grey_at(dst, 9, 5), 100);
    EXPECT_EQ(grey_at(dst, 7, 4), 50);
    lighten_at(dst, src, QPoint(-3, -2));
    EXPECT_EQ(grey_at(dst, 0, 0), 100);
    EXPECT_EQ(grey_at(dst, 1, 0), 50);
}

// Several parts lightened in one pass give the bytes of lightening them one by one:
// overlapping, past every edge, wholly outside, narrow and wide, on canvases small
// and large enough for bands on several cores.
TEST(ImageOps, LightenAllAtEqualsLighteningOneByOne)
{
    std::srand(11);
    auto noise = [](int w, int h) {
        QImage img(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.scanLine(y)[x] = uchar(std::rand() % 256);
        return img;
    };
    for (const QSize canvas : {QSize(37, 23), QSize(2048, 1500)}) {
        const int w = canvas.width(), h = canvas.height();
        const std::vector<std::pair<QImage, QPoint>> parts = {
            {noise(w / 3 + 1, h / 2 + 1), {w / 5, h / 7}},
            {noise(w / 3 + 5, h / 3 + 2), {w / 4, h / 5}}, // over the first
            {noise(17, h + 9), {-6, -4}},                  // past the top and left
            {noise(w / 2, 3), {w - w / 4, h - 2}},         // past the right and bottom
            {noise(5, 5), {w + 3, 1}},                     // outside
            {noise(w, 1), {0, h / 2}},                     // one whole row
            {QImage(), {0, 0}},                            // null
        };
        QImage one_by_one = noise(w, h);
        QImage together = one_by_one.copy();
        for (const auto &[grey, at] : parts)
            lighten_at(one_by_one, grey, at);
        lighten_all_at(together, parts);
        EXPECT_EQ(together, one_by_one) << w << "x" << h;
    }
}

TEST(ImageOps, LargeImagesGiveTheSameResultAsSmallBands)
{
    // Banded over all cores or not, each row is computed alike.
    QImage big(1500, 1200, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width() * 3; ++x)
            big.scanLine(y)[x] = uchar((x * 7 + y * 13) & 0xFF);
    const QImage grey = to_grey(big);
    const QImage row = to_grey(big.copy(0, 777, 1500, 1));
    for (int x = 0; x < 1500; ++x)
        ASSERT_EQ(grey_at(grey, x, 777), grey_at(row, x, 0));
}

TEST(ImageOps, AlphaCompositeMaskCompositeSetAlphaFlips)
{
    const QImage base = new_raster(QSize(2, 1), QImage::Format_RGBA8888, {{0, 0, 255, 255}});
    const QImage half_red = new_raster(QSize(2, 1), QImage::Format_RGBA8888, {{255, 0, 0, 128}});
    const QColor over = alpha_composite(base, half_red).pixelColor(0, 0);
    EXPECT_NEAR(over.red(), 128, 1);
    EXPECT_NEAR(over.blue(), 127, 1);
    EXPECT_EQ(over.alpha(), 255);
    EXPECT_EQ(alpha_composite(new_raster(QSize(1, 1), QImage::Format_RGBA8888), half_red.copy(0, 0, 1, 1))
                  .pixelColor(0, 0),
              QColor(255, 0, 0, 128));

    QImage mask = grey_image(2, 1, 0);
    mask.scanLine(0)[1] = 255;
    const QImage a = new_raster(QSize(2, 1), QImage::Format_RGB888, {{200, 100, 50, 255}});
    const QImage b = new_raster(QSize(2, 1), QImage::Format_RGB888, {{0, 0, 0, 255}});
    const QImage comp = composite_through_mask(a, b, mask);
    EXPECT_EQ(comp.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(comp.pixelColor(1, 0), QColor(200, 100, 50));

    const QImage with = with_alpha(a, mask);
    EXPECT_EQ(with.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(with.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(with.pixelColor(1, 0), QColor(200, 100, 50, 255));
    EXPECT_EQ(alpha_channel(with_alpha(a, uchar(7))).constScanLine(0)[1], 7);

    QImage g(3, 2, QImage::Format_Grayscale8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            g.scanLine(y)[x] = uchar(y * 3 + x);
    EXPECT_EQ(grey_at(flip_horizontal(g), 0, 1), 5);
    EXPECT_EQ(grey_at(flip_vertical(g), 0, 0), 3);
}

TEST(ImageOps, BlurSpreadsByItsRadius)
{
    QImage dot = grey_image(101, 101, 0);
    for (int y = 45; y < 56; ++y)
        for (int x = 45; x < 56; ++x)
            dot.scanLine(y)[x] = 255;
    EXPECT_EQ(blur(dot, 0.0), dot);
    const QImage small = blur(dot, 3.0);
    const QImage large = blur(dot, 12.0);
    EXPECT_GT(grey_at(small, 50, 50), grey_at(large, 50, 50));
    EXPECT_GT(grey_at(large, 50, 62), grey_at(small, 50, 62));
    EXPECT_EQ(grey_at(small, 50, 90), 0);
    // Symmetric spread around the centre.
    EXPECT_NEAR(grey_at(large, 40, 50), grey_at(large, 60, 50), 1);
    EXPECT_NEAR(grey_at(large, 50, 40), grey_at(large, 50, 60), 1);
}

TEST(ImageOps, LanczosOfSeparateGreyPartsEqualsTheWholeResampling)
{
    // A grey image whose parts lie apart is resampled part by part; the reference is
    // the same samples in all three channels of an RGB image, resampled whole.
    struct Case
    {
        QSize in, out;
        std::vector<QRect> blobs;
    };
    const Case cases[] = {
        // the export's group canvas to its reference size: bands, a box, a dot
        {{2041, 1020},
         {2042, 1021},
         {{100, 80, 70, 800},
          {900, 80, 70, 800},
          {1700, 60, 60, 850},
          {300, 600, 500, 200},
          {2040, 1019, 1, 1}}},
        // parts a tap apart, which must be resampled together
        {{400, 300}, {401, 301}, {{50, 50, 20, 20}, {72, 50, 20, 20}, {50, 75, 10, 10}, {200, 30, 3, 3}}},
        // reduced: the reach is wider than the gap
        {{800, 600}, {200, 150}, {{10, 10, 30, 30}, {70, 10, 30, 30}, {400, 300, 100, 5}, {700, 500, 99, 99}}},
        // enlarged, and one dimension only
        {{250, 180}, {610, 400}, {{0, 0, 9, 9}, {120, 60, 20, 7}, {240, 170, 10, 10}}},
        {{400, 300}, {133, 300}, {{5, 5, 30, 30}, {200, 200, 50, 50}}},
        {{400, 301}, {400, 97}, {{5, 5, 30, 30}, {200, 200, 50, 50}}},
        // an L of parts whose boxes overlap
        {{500, 500}, {499, 498}, {{10, 10, 300, 20}, {10, 10, 20, 300}, {100, 100, 5, 5}, {400, 400, 50, 50}}},
        // dense, and scattered over many tiles: the whole image at once
        {{300, 200}, {301, 201}, {{0, 0, 300, 200}}},
        {{2000, 40}, {2001, 41}, {}},
        // nothing at all
        {{300, 200}, {301, 201}, {}},
    };
    std::srand(21);
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE("case " + std::to_string(index++));
        QImage grey = grey_image(c.in.width(), c.in.height(), 0);
        std::vector<QRect> blobs = c.blobs;
        if (blobs.empty() && c.in.width() == 2000)
            for (int x = 0; x < 2000; x += 37)
                blobs.push_back(QRect(x, (x / 37) % 30, 2, 2)); // over a hundred isolated dots
        for (const QRect &blob : blobs)
            for (int y = blob.top(); y <= blob.bottom(); ++y)
                for (int x = blob.left(); x <= blob.right(); ++x)
                    if (QRect(QPoint(0, 0), c.in).contains(x, y))
                        grey.scanLine(y)[x] = std::rand() % 4 == 0 ? 0 : uchar(std::rand() % 256);
        QImage rgb = new_raster(c.in, QImage::Format_RGB888);
        for (int y = 0; y < c.in.height(); ++y)
            for (int x = 0; x < c.in.width(); ++x)
                for (int k = 0; k < 3; ++k)
                    rgb.scanLine(y)[x * 3 + k] = grey.constScanLine(y)[x];
        const QImage got = resize_lanczos(grey, c.out);
        const QImage want = resize_lanczos(rgb, c.out);
        ASSERT_EQ(got.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(got.size(), c.out);
        ASSERT_EQ(want.size(), c.out);
        bool nonzero = false;
        for (int y = 0; y < c.out.height(); ++y)
            for (int x = 0; x < c.out.width(); ++x) {
                const uchar v = got.constScanLine(y)[x];
                ASSERT_EQ(v, want.constScanLine(y)[x * 3]) << "at " << x << "," << y;
                nonzero = nonzero || v != 0;
            }
        EXPECT_EQ(nonzero, !blobs.empty());
    }
}
