#include "core/hdr/radiance_hdr.h"

#include "core/util/log.h"
#include "support/hdr_files.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zentile {
namespace {

using test::flat_scanline;
using test::hdr_header;
using test::Rgbe;
using test::rle_scanline;

struct Rgb
{
    float r, g, b;
};

std::optional<HdrPixels> parse(const std::string &bytes, const HdrLimits &limits = {})
{
    return parse_radiance_hdr_bytes(bytes, limits);
}

void expect_pixel(const HdrPixels &img, int x, int row, Rgb want)
{
    SCOPED_TRACE("pixel " + std::to_string(x) + ", row " + std::to_string(row));
    const float *p = img.pixel(x, row);
    EXPECT_EQ(p[0], want.r);
    EXPECT_EQ(p[1], want.g);
    EXPECT_EQ(p[2], want.b);
}

// Console lines printed while fn runs.
template <class Fn>
std::vector<std::string> captured_lines(Fn &&fn)
{
    std::vector<std::string> lines;
    set_log_sink([&](const std::string &line) { lines.push_back(line); });
    fn();
    set_log_sink({});
    return lines;
}

const std::string kPixel = flat_scanline({{128, 64, 32, 129}}); // (1.0, 0.5, 0.25)

TEST(RadianceHdr, HeaderAndResolutionRules)
{
    struct Case
    {
        const char *name;
        std::string bytes;
        bool accepted;
    };
    const std::string crlf_header = "#?RADIANCE\r\nFORMAT=32-bit_rle_rgbe\r\n\r\n-Y 1 +X 1\r\n";
    const Case cases[] = {
        {"standard header", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + kPixel, true},
        {"only #?RGBE", "#?RGBE\n\n-Y 1 +X 1\n" + kPixel, true},
        {"magic anywhere in the header", "# made by hand #?RGBE here\n\n-Y 1 +X 1\n" + kPixel, true},
        {"magic split by a non-ASCII byte",
         "#?RADI\xff"
         "ANCE\n\n-Y 1 +X 1\n" +
             kPixel,
         true},
        {"no magic", "#?RADIANC\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n" + kPixel, false},
        {"no header end", "#?RADIANCE\n-Y 1 +X 1\n" + kPixel, false},
        {"CRLF header, no two line feeds in the file", crlf_header + kPixel, true},
        {"CRLF header, pixel data holding two line feeds",
         "#?RADIANCE\r\n\r\n-Y 1 +X 2\r\n" + flat_scanline({{10, 10, 10, 128}, {0, 0, 0, 0}}), false},
        {"X before Y", "#?RADIANCE\n\n+X 1 -Y 1\n" + kPixel, false},
        {"signs are not interpreted", "#?RADIANCE\n\n+Y 1 -X 1\n" + kPixel, true},
        {"missing sign", "#?RADIANCE\n\nY 1 +X 1\n" + kPixel, false},
        {"no blank after Y", "#?RADIANCE\n\n-Y1 +X 1\n" + kPixel, false},
        {"tabs and leading blanks", "#?RADIANCE\n\n  -Y\t1 \t+X  1  \n" + kPixel, true},
        {"text after the width is ignored", "#?RADIANCE\n\n-Y 1 +X 1 trailing words\n" + kPixel, true},
        {"no line feed after the resolution", "#?RADIANCE\n\n-Y 1 +X 1", false},
        {"zero height", "#?RADIANCE\n\n-Y 0 +X 1\n" + kPixel, false},
        {"zero width", "#?RADIANCE\n\n-Y 1 +X 0\n" + kPixel, false},
        {"declared 100000 x 100000", "#?RADIANCE\n\n-Y 100000 +X 100000\n" + kPixel, false},
        {"digits beyond 64 bits", "#?RADIANCE\n\n-Y 99999999999999999999999 +X 1\n" + kPixel, false},
        {"empty file", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = parse(c.bytes);
        ASSERT_EQ(img.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_GE(img->width, 1);
            EXPECT_EQ(img->rgb.size(), size_t(img->width) * size_t(img->height) * 3);
        }
    }
}

TEST(RadianceHdr, SizeLimitsBoundTheAllocation)
{
    EXPECT_TRUE(hdr_size_allowed(16384, 8192));
    EXPECT_FALSE(hdr_size_allowed(16384, 16384)); // above the pixel cap
    EXPECT_FALSE(hdr_size_allowed(16385, 1));
    EXPECT_FALSE(hdr_size_allowed(100000, 100000));
    EXPECT_FALSE(hdr_size_allowed(0, 5));
    const HdrLimits tiny{4, 8};
    EXPECT_TRUE(parse(hdr_header(4, 2) + flat_scanline(std::vector<Rgbe>(8, {1, 1, 1, 128})), tiny));
    EXPECT_FALSE(parse(hdr_header(4, 3) + flat_scanline(std::vector<Rgbe>(12, {1, 1, 1, 128})), tiny));
    EXPECT_FALSE(parse(hdr_header(5, 1) + flat_scanline(std::vector<Rgbe>(5, {1, 1, 1, 128})), tiny));
}

TEST(RadianceHdr, PixelValuesAndRowOrder)
{
    // 3 wide, 2 high, flat: the file's first scanline is the picture's top (row 1).
    const std::string bytes = hdr_header(3, 2) +
                              flat_scanline({{128, 64, 32, 129}, {200, 100, 50, 0}, {1, 2, 3, 1}}) +
                              flat_scanline({{255, 255, 255, 136}, {0, 0, 0, 255}, {16, 8, 4, 140}});
    const auto img = parse(bytes);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 3);
    ASSERT_EQ(img->height, 2);
    expect_pixel(*img, 0, 1, {1.0f, 0.5f, 0.25f});
    expect_pixel(*img, 1, 1, {0, 0, 0}); // E = 0 is black whatever R, G, B hold
    expect_pixel(*img, 2, 1, {std::ldexp(1.0f, -135), std::ldexp(2.0f, -135), std::ldexp(3.0f, -135)});
    expect_pixel(*img, 0, 0, {255, 255, 255});
    expect_pixel(*img, 1, 0, {0, 0, 0});
    expect_pixel(*img, 2, 0, {256, 128, 64});
}

TEST(RadianceHdr, RunLengthScanlines)
{
    struct Case
    {
        const char *name;
        int width;
        std::string scanline;
        std::vector<Rgb> want; // first scanline; empty: no result
    };
    const std::string marker3{char(2), char(2), char(0), char(3)};
    const std::vector<Rgbe> mixed{{1, 9, 9, 136}, {2, 9, 7, 136}, {3, 9, 7, 136}};
    const Case cases[] = {
        {"runs and literals", 3, rle_scanline(mixed), {{1, 9, 9}, {2, 9, 7}, {3, 9, 7}}},
        // R: a run of 5 clipped to the 3 columns left, its value consumed once.
        {"run longer than the row",
         3,
         marker3 + std::string{char(133), char(4)} + std::string{char(131), char(5)} +
             std::string{char(131), char(6)} + std::string{char(131), char(136)},
         {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}}},
        // A literal count of 0 consumes nothing more.
        {"zero literal count",
         3,
         marker3 + std::string{char(0), char(131), char(4)} + std::string{char(131), char(5)} +
             std::string{char(131), char(6)} + std::string{char(131), char(136)},
         {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}}},
        {"code 128 is a literal", 128,
         std::string{char(2), char(2), char(0), char(128), char(128)} + std::string(128, char(7)) +
             std::string{char(128 + 127), char(1), char(1), char(1)} +
             std::string{char(128 + 127), char(1), char(1), char(1)} +
             std::string{char(128 + 127), char(136), char(1), char(136)},
         std::vector<Rgb>(128, {7, 1, 1})},
        {"announced width differs", 512, rle_scanline(std::vector<Rgbe>(512, {1, 1, 1, 128}), 256), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto img = parse(hdr_header(c.width, 1) + c.scanline);
        ASSERT_EQ(img.has_value(), !c.want.empty());
        for (size_t x = 0; x < c.want.size(); ++x)
            expect_pixel(*img, int(x), 0, c.want[x]);
    }
}

TEST(RadianceHdr, DataCutShort)
{
    const std::vector<Rgbe> row{{128, 64, 32, 129}, {128, 64, 32, 129}, {128, 64, 32, 129}, {255, 0, 0, 136}};
    // Cut after the first scanline: that scanline is the top row, the rest is black.
    for (const bool rle : {false, true}) {
        SCOPED_TRACE(rle ? "run-length" : "flat");
        const std::string first = rle ? rle_scanline(row) : flat_scanline(row);
        const auto img = parse(hdr_header(4, 3) + first + first.substr(0, 3));
        ASSERT_TRUE(img);
        expect_pixel(*img, 0, 2, {1.0f, 0.5f, 0.25f});
        expect_pixel(*img, 3, 2, {255, 0, 0});
        for (int r = 0; r < 2; ++r)
            for (int x = 0; x < 4; ++x)
                expect_pixel(*img, x, r, {0, 0, 0});
    }
    // A flat scanline with fewer than W x 4 bytes stops the read.
    {
        const auto img = parse(hdr_header(4, 2) + flat_scanline(row) + flat_scanline(row).substr(0, 15));
        ASSERT_TRUE(img);
        expect_pixel(*img, 0, 1, {1.0f, 0.5f, 0.25f});
        expect_pixel(*img, 0, 0, {0, 0, 0});
    }
    // A run-length channel that ends at a code boundary keeps zeros (black pixels).
    {
        const std::string rle = rle_scanline(row);
        const std::string cut = std::string{char(2), char(2), char(0), char(4), char(132), char(9)};
        std::vector<std::string> lines;
        std::optional<HdrPixels> img;
        lines = captured_lines([&] { img = parse(hdr_header(4, 2) + cut); });
        ASSERT_TRUE(img);
        EXPECT_TRUE(lines.empty());
        for (int x = 0; x < 4; ++x)
            expect_pixel(*img, x, 1, {0, 0, 0});
    }
}

TEST(RadianceHdr, RunOrLiteralPastTheEndFailsWithMessage)
{
    const std::string marker{char(2), char(2), char(0), char(4)};
    struct Case
    {
        const char *name;
        std::string data;
    };
    const Case cases[] = {
        {"run without its value", marker + std::string{char(132)}},
        {"literal cut short", marker + std::string{char(4), char(1), char(2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<HdrPixels> img;
        const auto lines = captured_lines([&] { img = parse(hdr_header(4, 1) + c.data); });
        EXPECT_FALSE(img);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("[ShaderViewer] HDR parse: ", 0), 0u) << lines[0];
    }
}

TEST(RadianceHdr, WideImagesNeverReadRunLength)
{
    // At 32768 pixels and more a leading 2, 2 is flat data.
    const int w = 32768;
    std::vector<Rgbe> row(w, {2, 2, 128, 128});
    row[1] = {64, 64, 64, 129};
    const auto img = parse(hdr_header(w, 1) + flat_scanline(row), HdrLimits{40000, 40000});
    ASSERT_TRUE(img);
    expect_pixel(*img, 0, 0, {2.0f / 256, 2.0f / 256, 0.5f});
    expect_pixel(*img, 1, 0, {0.5f, 0.5f, 0.5f});
}

TEST(RadianceHdr, ReadsFilesAndReportsUnreadableOnes)
{
    const QString dir = test::test_output_dir();
    const QString path = test::write_file(dir + QStringLiteral("/one.hdr"),
                                          QByteArray::fromStdString(hdr_header(1, 1) + kPixel));
    const auto img = _parse_radiance_hdr(path);
    ASSERT_TRUE(img);
    expect_pixel(*img, 0, 0, {1.0f, 0.5f, 0.25f});

    std::optional<HdrPixels> missing;
    const auto lines = captured_lines(
        [&] { missing = _parse_radiance_hdr(dir + QStringLiteral("/none.hdr")); });
    EXPECT_FALSE(missing);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[ShaderViewer] HDR parse: ", 0), 0u);
}

TEST(RadianceHdr, FilesOfManyMegabytesReadAsTheirBytes)
{
    // below and above the 1 MB from which the file is read into whole huge pages, and
    // over several of them; run-length and flat
    struct Case
    {
        int width, height;
        bool rle;
    };
    const Case cases[] = {{300, 200, true}, {600, 500, false}, {1024, 700, false}, {1500, 900, true}};
    const QString dir = test::test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.rle ? " run-length" : " flat"));
        const std::string bytes = test::hdr_file(c.width, c.height, c.rle, [](int x, int y) {
            // red never 2: a flat scanline starting 2, 2 would announce a run-length one
            return Rgbe{std::uint8_t((x * 7 + y) | 0x80), std::uint8_t(x ^ y), std::uint8_t((x / 9) * (y / 5)),
                        std::uint8_t(120 + (x + y) % 16)};
        });
        const QString path = test::write_file(dir + QStringLiteral("/big%1.hdr").arg(c.width),
                                              QByteArray::fromStdString(bytes));
        const auto from_file = _parse_radiance_hdr(path);
        const auto from_bytes = parse(bytes);
        ASSERT_TRUE(from_file && from_bytes);
        EXPECT_EQ(from_file->width, c.width);
        EXPECT_EQ(from_file->height, c.height);
        ASSERT_EQ(from_file->rgb.size(), std::size_t(c.width) * std::size_t(c.height) * 3);
        EXPECT_TRUE(from_file->rgb == from_bytes->rgb);
        // the file's first scanline is the picture's top: its second pixel (135, 1, 0, 121)
        const float scale = std::ldexp(1.0f, 121 - 136);
        expect_pixel(*from_file, 1, c.height - 1, {135 * scale, 1 * scale, 0});
    }
}

TEST(RadianceHdrFixtures, VeniceSunsetRunLength)
{
    ZT_SHARED_FIXTURE(path, "hdr/venice_sunset_1k.hdr");
    const auto img = _parse_radiance_hdr(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 1024);
    EXPECT_EQ(img->height, 512);
    // The file's first pixel, RGBE (60, 102, 190, 128), is the top-left one.
    expect_pixel(*img, 0, 511, {60.0f / 256, 102.0f / 256, 190.0f / 256});
    double sum[3] = {0, 0, 0};
    float max = 0;
    for (size_t i = 0; i < img->rgb.size(); ++i) {
        sum[i % 3] += img->rgb[i];
        max = std::max(max, img->rgb[i]);
    }
    const double n = 1024.0 * 512.0;
    EXPECT_NEAR(sum[0] / n, 0.405, 0.001);
    EXPECT_NEAR(sum[1] / n, 0.416, 0.001);
    EXPECT_NEAR(sum[2] / n, 0.573, 0.001);
    EXPECT_NEAR(max, 6496, 1);
}

TEST(RadianceHdrFixtures, GradientFlatDespiteItsHeader)
{
    ZT_SHARED_FIXTURE(path, "hdr/hdrify_reference_gradient_flat.hdr");
    const auto img = _parse_radiance_hdr(path);
    ASSERT_TRUE(img);
    ASSERT_EQ(img->width, 512);
    ASSERT_EQ(img->height, 512);
    // The last 512 x 512 x 4 bytes are the pixels, top scanline first.
    const QByteArray bytes = test::read_file(path);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData()) + bytes.size() -
                       512 * 512 * 4;
    int mismatches = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const unsigned char *q = data + (y * 512 + x) * 4;
            const float *p = img->pixel(x, 511 - y);
            for (int c = 0; c < 3; ++c) {
                const float want = q[3] ? std::ldexp(float(q[c]), q[3] - 136) : 0.0f;
                mismatches += p[c] != want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    expect_pixel(*img, 0, 511, {255.0f / 256, 255.0f / 256, 255.0f / 256});
}

} // namespace
} // namespace zentile
