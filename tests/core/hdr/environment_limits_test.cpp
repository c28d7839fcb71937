// Environment files against their limits, through the studio's loader: a header
// that declares more than the file holds, a file past the size cap, texels beyond
// the half-float range, and the reasons of the readers that refused a file.

#include "core/hdr/exr_reader.h"
#include "core/hdr/hdr_loader.h"
#include "support/hdr_files.h"
#include "support/test_support.h"

#include <QFile>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zentile {
namespace {

const QString &dir()
{
    return test::current_test_dir();
}

QString write(const QString &name, const QByteArray &bytes)
{
    return test::write_file(dir() + QLatin1Char('/') + name, bytes);
}

QString error_of(const QString &path)
{
    const HdrLoadResult r = _load_hdr(path);
    EXPECT_FALSE(r.pixels);
    return r.error.value_or(QString());
}

TEST(EnvironmentLimits, AHeaderCannotDeclareMoreThanTheFileHolds)
{
    // 56 bytes declaring 16384 x 8192: refused before 1.6 GB are allocated.
    QByteArray tiny = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 16384\n";
    tiny += QByteArray("\x02\x02\x40\x00", 4);
    std::string reason;
    EXPECT_FALSE(parse_radiance_hdr_bytes(tiny.toStdString(), {}, &reason));
    EXPECT_EQ(reason, "the header declares 16384 x 8192 pixels, but the file holds only 4 bytes of pixel data");
    const QString err = error_of(write(QStringLiteral("declared.hdr"), tiny));
    EXPECT_TRUE(err.endsWith(QStringLiteral(" (HDR parser failed: ") + QString::fromStdString(reason) +
                             QLatin1Char(')')))
        << err.toStdString();

    // A small image cut short keeps its missing rows black, as before.
    const std::string cut = test::hdr_file(4, 4, false, [](int, int) { return test::Rgbe{128, 64, 32, 129}; });
    const auto img = parse_radiance_hdr_bytes(cut.substr(0, cut.size() - 3 * 16));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixel(0, 3)[0], 1.0f);
    EXPECT_EQ(img->pixel(0, 0)[0], 0.0f);
}

TEST(EnvironmentLimits, AFilePastTheSizeCapIsRefusedBeforeItIsRead)
{
    const QString path = dir() + QStringLiteral("/huge.hdr");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#?RADIANCE\n\n-Y 4 +X 4\n");
        ASSERT_TRUE(f.resize(hdr_max_file_bytes() + 1)); // sparse: nothing is written
    }
    std::string reason;
    EXPECT_FALSE(_parse_radiance_hdr(path, &reason));
    EXPECT_EQ(reason,
              "file too large (" + std::to_string(hdr_max_file_bytes() + 1) + " bytes): " + path.toStdString());
    EXPECT_TRUE(error_of(path).contains(QStringLiteral("HDR parser failed: file too large")));
    QFile::remove(path);
}

// An EXR file of float channels B, G, R; values per channel, top row first.
QString write_exr(const QString &name, int w, int h, std::vector<std::vector<float>> bgr)
{
    const QString path = dir() + QLatin1Char('/') + name;
    Imf::Header header(w, h);
    const char *names[] = {"B", "G", "R"};
    for (const char *n : names)
        header.channels().insert(n, Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(QFile::encodeName(path).constData(), header);
    Imf::FrameBuffer frame;
    for (size_t c = 0; c < 3; ++c)
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char *>(bgr[c].data()), sizeof(float),
                                          sizeof(float) * size_t(w)));
    file.setFrameBuffer(frame);
    file.writePixels(h);
    return path;
}

TEST(EnvironmentLimits, TexelsAreClampedToTheHalfFloatRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float in, out;
    };
    const Case cases[] = {{65504.0f, 65504.0f}, {65505.0f, 65504.0f}, {1e6f, 65504.0f}, {inf, 65504.0f},
                          {nan, 0.0f},          {-inf, 0.0f},         {-3.0f, 0.0f},    {0.5f, 0.5f}};
    std::vector<float> r, g, b;
    for (const Case &c : cases) {
        r.push_back(c.in);
        g.push_back(0.25f);
        b.push_back(c.in);
    }
    const int n = int(std::size(cases));
    const HdrLoadResult exr = _load_hdr(write_exr(QStringLiteral("range.exr"), n, 1, {b, g, r}));
    ASSERT_TRUE(exr.pixels) << exr.error.value_or(QString()).toStdString();
    for (int x = 0; x < n; ++x) {
        SCOPED_TRACE("texel " + std::to_string(x));
        EXPECT_EQ(exr.pixels->pixel(x, 0)[0], cases[x].out);
        EXPECT_EQ(exr.pixels->pixel(x, 0)[1], 0.25f);
        EXPECT_EQ(exr.pixels->pixel(x, 0)[2], cases[x].out);
    }

    // Radiance: the largest RGBE texel is about 1.7e38, far above the half range.
    const std::string hdr = test::hdr_file(2, 1, false, [](int x, int) {
        return x == 0 ? test::Rgbe{255, 255, 255, 255} : test::Rgbe{128, 64, 32, 129};
    });
    ASSERT_GT(parse_radiance_hdr_bytes(hdr)->pixel(0, 0)[0], 1e38f); // the reader keeps the value
    const HdrLoadResult rad = _load_hdr(write(QStringLiteral("range.hdr"), QByteArray::fromStdString(hdr)));
    ASSERT_TRUE(rad.pixels);
    EXPECT_EQ(rad.pixels->pixel(0, 0)[0], 65504.0f);
    EXPECT_EQ(rad.pixels->pixel(1, 0)[0], 1.0f);
}

TEST(EnvironmentLimits, TheOpenExrReasonIsKept)
{
    const QString good = write_exr(QStringLiteral("good.exr"), 4, 4,
                                   {std::vector<float>(16, 1.0f), std::vector<float>(16, 1.0f),
                                    std::vector<float>(16, 1.0f)});
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Cut inside the pixels (one zip block of 16 lines): the block runs past the end.
    const QString cut = write(QStringLiteral("cut.exr"), bytes.left(bytes.size() - 8));
    EXPECT_EQ(error_of(cut),
              QStringLiteral("Unsupported image format (OpenEXR block 0 of 1 lies outside the file (") +
                  QString::number(bytes.size() - 8) + QStringLiteral(" bytes): ") + cut + QLatin1Char(')'));
    // Cut inside the header: an attribute declares more than the file holds.
    const QString head = write(QStringLiteral("head.exr"), bytes.left(40));
    EXPECT_EQ(error_of(head),
              QStringLiteral("Unsupported image format (OpenEXR header attribute \"channels\" declares "
                             "55 bytes past the end of the file: ") +
                  head + QLatin1Char(')'));
    // A file that is no OpenEXR and not named so gets no OpenEXR reason.
    EXPECT_FALSE(
        error_of(write(QStringLiteral("plain.png"), "not an image")).contains(QStringLiteral("OpenEXR")));
}

} // namespace
} // namespace zentile
