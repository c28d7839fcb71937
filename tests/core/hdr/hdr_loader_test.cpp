#include "core/hdr/hdr_loader.h"

#include "core/hdr/exr_reader.h"
#include "core/util/error.h"
#include "support/hdr_files.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <gtest/gtest.h>

#include <vector>

namespace zentile {
namespace {

void expect_rgb(const HdrPixels &img, int x, int row, float r, float g, float b)
{
    SCOPED_TRACE("pixel " + std::to_string(x) + ", row " + std::to_string(row));
    const float *p = img.pixel(x, row);
    EXPECT_FLOAT_EQ(p[0], r);
    EXPECT_FLOAT_EQ(p[1], g);
    EXPECT_FLOAT_EQ(p[2], b);
}

// An EXR file with the named float channels; values[c][y * w + x], top row first.
QString write_exr(const QString &path, int w, int h, const std::vector<const char *> &names,
                  std::vector<std::vector<float>> values)
{
    Imf::Header header(w, h);
    for (const char *n : names)
        header.channels().insert(n, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(QFile::encodeName(path).constData(), header);
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < names.size(); ++c)
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(values[c].data()), sizeof(float),
                                          sizeof(float) * size_t(w)));
    file.setFrameBuffer(frame);
    file.writePixels(h);
    return path;
}

TEST(LoadHdr, InvalidPaths)
{
    const QString dir = test::test_output_dir();
    for (const QString &path : {QString(), dir + QStringLiteral("/missing.hdr"), dir}) {
        SCOPED_TRACE(path.toStdString());
        const HdrLoadResult r = _load_hdr(path);
        EXPECT_FALSE(r.pixels);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(*r.error, QStringLiteral("Invalid file: '") + path + QLatin1Char('\''));
    }
}

TEST(LoadHdr, RadianceFilesByExtension)
{
    const QString dir = test::test_output_dir();
    const QByteArray rgbe = QByteArray::fromStdString(test::hdr_file(2, 2, true, [](int x, int y) {
        return test::Rgbe{uint8_t(64 * (x + 1)), 0, uint8_t(y), 129};
    }));
    for (const char *name : {"/env.hdr", "/ENV.HDR"}) {
        SCOPED_TRACE(name);
        const HdrLoadResult r = _load_hdr(test::write_file(dir + QLatin1String(name), rgbe));
        ASSERT_TRUE(r.pixels);
        EXPECT_FALSE(r.error);
        expect_rgb(*r.pixels, 1, 1, 1.0f, 0, 0); // file's first scanline is the top
        expect_rgb(*r.pixels, 0, 0, 0.5f, 0, 1.0f / 128);
    }
    // The same bytes without the extension: neither OpenEXR nor the image library reads them.
    const QString other = test::write_file(dir + QStringLiteral("/env.dat"), rgbe);
    const HdrLoadResult r = _load_hdr(other);
    EXPECT_FALSE(r.pixels);
    EXPECT_TRUE(r.error);
}

TEST(LoadHdr, RejectedHdrGivesTheImageLibrarysMessage)
{
    const QString dir = test::test_output_dir();
    const QString path = test::write_file(dir + QStringLiteral("/broken.hdr"),
                                          QByteArrayLiteral("#?RADIANCE\n\n+X 4 -Y 4\nnot pixels"));
    QImageReader reader(path);
    EXPECT_TRUE(reader.read().isNull());
    const HdrLoadResult r = _load_hdr(path);
    EXPECT_FALSE(r.pixels);
    ASSERT_TRUE(r.error);
    // The image library's message first, then why the own reader refused the file.
    EXPECT_EQ(*r.error,
              reader.errorString() +
                  QStringLiteral(" (HDR parser failed: resolution line \"+X 4 -Y 4\" not understood)"));

    // A PNG behind a .hdr name: the own reader rejects it, the image library reads it.
    QImage png(1, 1, QImage::Format_RGB888);
    png.fill(QColor(255, 0, 51));
    const QString disguised = dir + QStringLiteral("/png.hdr");
    ASSERT_TRUE(png.save(disguised, "PNG"));
    const HdrLoadResult d = _load_hdr(disguised);
    ASSERT_TRUE(d.pixels);
    EXPECT_FALSE(d.error);
    expect_rgb(*d.pixels, 0, 0, 1.0f, 0, 0.2f);
}

TEST(LoadHdr, ImageLibraryGivesZeroToOneBottomRowFirst)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        QImage::Format format;
    };
    const Case cases[] = {{"rgb", QImage::Format_RGB888},
                          {"rgba keeps colour, drops alpha", QImage::Format_RGBA8888}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(2, 3, c.format);
        img.fill(Qt::black);
        img.setPixelColor(0, 0, QColor(255, 128, 0, 10)); // top left
        img.setPixelColor(1, 2, QColor(0, 51, 255, 255)); // bottom right
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name) + QStringLiteral(".png");
        ASSERT_TRUE(img.save(path, "PNG"));
        const HdrLoadResult r = _load_hdr(path);
        ASSERT_TRUE(r.pixels);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(r.pixels->width, 2);
        EXPECT_EQ(r.pixels->height, 3);
        expect_rgb(*r.pixels, 0, 2, 1.0f, 128 / 255.0f, 0); // no sRGB decoding
        expect_rgb(*r.pixels, 1, 0, 0, 0.2f, 1.0f);
        expect_rgb(*r.pixels, 1, 1, 0, 0, 0);
    }
    // Grey images repeat into three channels.
    QImage grey(1, 1, QImage::Format_Grayscale8);
    grey.fill(QColor(102, 102, 102));
    ASSERT_TRUE(grey.save(dir + QStringLiteral("/grey.png"), "PNG"));
    const HdrLoadResult g = _load_hdr(dir + QStringLiteral("/grey.png"));
    ASSERT_TRUE(g.pixels);
    expect_rgb(*g.pixels, 0, 0, 0.4f, 0.4f, 0.4f);
}

TEST(LoadHdr, OpenExrValuesAsStoredNegativesZeroBottomRowFirst)
{
    const QString dir = test::test_output_dir();
    // 2 x 2, top row first: (5.5, -1, 0.25) (1, 2, 3) / (0, 0, 0) (100, 0.5, -0.0).
    const QString rgb = write_exr(dir + QStringLiteral("/rgb.exr"), 2, 2, {"B", "G", "R"},
                                  {{0.25f, 3, 0, -0.0f}, {-1, 2, 0, 0.5f}, {5.5f, 1, 0, 100}});
    const HdrLoadResult r = _load_hdr(rgb);
    ASSERT_TRUE(r.pixels) << r.error->toStdString();
    EXPECT_FALSE(r.error);
    expect_rgb(*r.pixels, 0, 1, 5.5f, 0, 0.25f);
    expect_rgb(*r.pixels, 1, 1, 1, 2, 3);
    expect_rgb(*r.pixels, 1, 0, 100, 0.5f, 0);

    // One channel (luminance or any single name) repeats into three.
    for (const char *name : {"Y", "Z"}) {
        SCOPED_TRACE(name);
        const QString one = write_exr(dir + QStringLiteral("/one_") + QLatin1String(name) +
                                          QStringLiteral(".exr"),
                                      1, 2, {name}, {{7.0f, -2.0f}});
        const HdrLoadResult o = _load_hdr(one);
        ASSERT_TRUE(o.pixels) << o.error->toStdString();
        expect_rgb(*o.pixels, 0, 1, 7, 7, 7);
        expect_rgb(*o.pixels, 0, 0, 0, 0, 0);
    }
    // Two channels that are neither RGB nor single: no pixels, and the image
    // library's message last.
    const QString two = write_exr(dir + QStringLiteral("/two.exr"), 1, 1, {"U", "V"}, {{1}, {2}});
    EXPECT_THROW((void)read_exr_rgb(two), Error);
    const HdrLoadResult t = _load_hdr(two);
    EXPECT_FALSE(t.pixels);
    EXPECT_TRUE(t.error);
    // The size limits apply before OpenEXR allocates.
    EXPECT_THROW((void)read_exr_rgb(rgb, HdrLimits{1, 1}), Error);
}

} // namespace
} // namespace zentile
