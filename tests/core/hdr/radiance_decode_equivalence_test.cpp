// The Radiance reader (which locates and decodes scanlines on several threads)
// against a plain reader kept here that goes through the data byte by byte.

#include "core/hdr/radiance_hdr.h"

#include "core/util/log.h"
#include "support/hdr_files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace zentile {
namespace {

using test::hdr_header;

// What a read gives: the pixels (or none) and the console lines it printed.
struct Outcome
{
    std::optional<std::vector<float>> rgb;
    std::vector<std::string> lines;
};

// One scanline after another, exactly as the format reads; pixels as
// ldexp(mantissa, E - 136), black for E = 0.
Outcome reference_read(std::string_view data, int width, int height)
{
    const auto *d = reinterpret_cast<const unsigned char *>(data.data());
    const size_t size = data.size();
    const size_t w = size_t(width);
    std::vector<float> rgb(w * size_t(height) * 3, 0.0f);
    std::vector<unsigned char> px(w * 4);
    size_t p = 0;
    for (int y = 0; y < height; ++y) {
        if (size - p < 4)
            break;
        if (d[p] == 2 && d[p + 1] == 2 && width < 32768) {
            if (((d[p + 2] << 8) | d[p + 3]) != width)
                return {};
            p += 4;
            std::fill(px.begin(), px.end(), 0);
            for (size_t ch = 0; ch < 4; ++ch) {
                size_t col = 0;
                while (col < w && p < size) {
                    const unsigned code = d[p++];
                    if (code > 128) {
                        const size_t n = std::min<size_t>(code - 128, w - col);
                        if (p >= size)
                            return {std::nullopt,
                                    {"[ShaderViewer] HDR parse: run-length data ends inside a run at byte " +
                                     std::to_string(p)}};
                        for (size_t i = 0; i < n; ++i)
                            px[(col + i) * 4 + ch] = d[p];
                        ++p;
                        col += n;
                    } else {
                        const size_t n = std::min<size_t>(code, w - col);
                        if (n > size - p)
                            return {
                                std::nullopt,
                                {"[ShaderViewer] HDR parse: run-length data ends inside a literal at byte " +
                                 std::to_string(p)}};
                        for (size_t i = 0; i < n; ++i)
                            px[(col + i) * 4 + ch] = d[p + i];
                        p += n;
                        col += n;
                    }
                }
            }
        } else {
            if (size - p < 4 * w)
                break;
            std::copy(d + p, d + p + 4 * w, px.begin());
            p += 4 * w;
        }
        float *row = rgb.data() + size_t(height - 1 - y) * w * 3;
        for (size_t x = 0; x < w; ++x) {
            const int e = px[x * 4 + 3];
            for (size_t c = 0; c < 3; ++c)
                row[x * 3 + c] = e == 0 ? 0.0f : std::ldexp(float(px[x * 4 + c]), e - 136);
        }
    }
    return {std::move(rgb), {}};
}

Outcome reader_read(const std::string &file)
{
    Outcome out;
    set_log_sink([&](const std::string &line) { out.lines.push_back(line); });
    const std::optional<HdrPixels> img = parse_radiance_hdr_bytes(file);
    set_log_sink({});
    if (img)
        out.rgb = std::vector<float>(img->rgb.begin(), img->rgb.end());
    return out;
}

// Same pixels bit for bit (or both none) and the same console lines.
void expect_same(const std::string &file, size_t header_size, int width, int height)
{
    const Outcome want = reference_read(std::string_view(file).substr(header_size), width, height);
    const Outcome got = reader_read(file);
    EXPECT_EQ(got.lines, want.lines);
    ASSERT_EQ(got.rgb.has_value(), want.rgb.has_value());
    if (!want.rgb)
        return;
    ASSERT_EQ(got.rgb->size(), want.rgb->size());
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < want.rgb->size(); ++i) {
        if (std::bit_cast<std::uint32_t>((*got.rgb)[i]) != std::bit_cast<std::uint32_t>((*want.rgb)[i])) {
            if (differing++ == 0)
                first = i;
        }
    }
    EXPECT_EQ(differing, 0u) << "first at value " << first << " (pixel " << first / 3 % size_t(width)
                             << ", row " << first / 3 / size_t(width) << ")";
}

// Random run-length scanlines straight from codes: runs longer than the columns
// left (they end the channel, the value consumed once), literal counts of 0 and
// counts past the channel's end, and literal bytes that often spell a scanline
// marker of the image's width.
std::string random_rle_scanline(std::mt19937 &rng, int width)
{
    std::string out{char(2), char(2), char((width >> 8) & 0xff), char(width & 0xff)};
    const std::string marker = out;
    auto byte = [&] { return char(rng() & 0xff); };
    for (int ch = 0; ch < 4; ++ch) {
        int col = 0;
        while (col < width) {
            const unsigned kind = rng() % 8;
            if (kind < 3) {
                const int n = 1 + int(rng() % 127);
                out.push_back(char(128 + n));
                out.push_back(ch == 3 ? char(120 + rng() % 30) : byte());
                col += n;
            } else if (kind == 3) {
                out.push_back(char(0));
            } else {
                const int n = 1 + int(rng() % 128);
                const int used = std::min(n, width - col);
                out.push_back(char(n));
                for (int i = 0; i < used; ++i)
                    out.push_back(rng() % 40 == 0 && i + 4 <= used ? marker[size_t(i % 4)] : byte());
                col += used;
            }
        }
    }
    return out;
}

std::string random_flat_scanline(std::mt19937 &rng, int width)
{
    std::string out;
    for (int x = 0; x < 4 * width; ++x)
        out.push_back(char(rng() & 0xff));
    if (rng() % 4 == 0)
        out[0] = out[1] = char(3); // never a marker
    return out;
}

TEST(RadianceDecodeEquivalence, EveryMantissaAndExponentPair)
{
    // Pixel (x, y) holds mantissas x, 255 - x, x ^ 0x5a and exponent y; a second
    // image varies the exponent along the row so that small and large ones meet.
    for (const bool rle : {false, true}) {
        for (const bool mixed : {false, true}) {
            SCOPED_TRACE(std::string(rle ? "run-length" : "flat") + (mixed ? ", mixed exponents" : ""));
            const std::string file = test::hdr_file(256, 256, rle, [&](int x, int y) {
                const int e = mixed ? (x * 37 + y * 11) & 0xff : y;
                return test::Rgbe{std::uint8_t(x), std::uint8_t(255 - x), std::uint8_t(x ^ 0x5a),
                                  std::uint8_t(e)};
            });
            const auto img = parse_radiance_hdr_bytes(file);
            ASSERT_TRUE(img);
            size_t differing = 0;
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    const int e = mixed ? (x * 37 + y * 11) & 0xff : y;
                    const int m[3] = {x, 255 - x, x ^ 0x5a};
                    const float *p = img->pixel(x, 255 - y);
                    for (int c = 0; c < 3; ++c) {
                        const float want = e == 0 ? 0.0f : float(m[c]) * std::ldexp(1.0f, e - 136);
                        differing += std::bit_cast<std::uint32_t>(p[c]) != std::bit_cast<std::uint32_t>(want);
                    }
                }
            }
            EXPECT_EQ(differing, 0u);
            expect_same(file, hdr_header(256, 256).size(), 256, 256);
        }
    }
}

TEST(RadianceDecodeEquivalence, GeneratedFilesWholeAndCut)
{
    struct Case
    {
        const char *name;
        int width, height;
        int flat_every; // every n-th scanline flat (0: none)
        size_t cuts;    // cut points spread over the data
    };
    const Case cases[] = {
        {"small run-length", 7, 5, 0, 60},
        {"one column", 1, 40, 0, 40},
        {"run-length, several chunks", 300, 400, 0, 40},
        {"mixed flat and run-length", 257, 300, 3, 40},
        {"flat only", 200, 200, 1, 30},
        {"wide", 4000, 30, 0, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(unsigned(c.width * 131 + c.height));
        const std::string header = hdr_header(c.width, c.height);
        std::string file = header;
        for (int y = 0; y < c.height; ++y)
            file += c.flat_every && y % c.flat_every == 0 ? random_flat_scanline(rng, c.width)
                                                          : random_rle_scanline(rng, c.width);
        {
            SCOPED_TRACE("whole");
            expect_same(file, header.size(), c.width, c.height);
        }
        {
            SCOPED_TRACE("with bytes after the last scanline");
            expect_same(file + random_rle_scanline(rng, c.width), header.size(), c.width, c.height);
        }
        const size_t data = file.size() - header.size();
        std::vector<size_t> cut_points;
        for (size_t i = 0; i < c.cuts; ++i)
            cut_points.push_back(header.size() + data * i / c.cuts + rng() % 7);
        for (size_t back = 1; back < 40; back += 3)
            cut_points.push_back(file.size() - std::min(back, data));
        for (const size_t cut : cut_points) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            expect_same(file.substr(0, std::min(cut, file.size())), header.size(), c.width, c.height);
        }
    }
}

TEST(RadianceDecodeEquivalence, WidthMismatchAnywhere)
{
    // A later scanline announcing another width: no result, wherever it lies.
    std::mt19937 rng(7);
    const int w = 300, h = 300;
    std::vector<std::string> lines;
    for (int y = 0; y < h; ++y)
        lines.push_back(random_rle_scanline(rng, w));
    for (const int bad : {0, 1, 150, 299}) {
        SCOPED_TRACE("scanline " + std::to_string(bad));
        std::string file = hdr_header(w, h);
        const size_t header = file.size();
        for (int y = 0; y < h; ++y) {
            std::string line = lines[size_t(y)];
            if (y == bad)
                line[3] = char(line[3] + 1);
            file += line;
        }
        expect_same(file, header, w, h);
        EXPECT_FALSE(parse_radiance_hdr_bytes(file));
    }
}

// The header of a fixture: its size and the resolution it names.
bool fixture_layout(const std::string &file, size_t &header, int &width, int &height)
{
    const size_t end = file.find("\n\n");
    if (end == std::string::npos)
        return false;
    const size_t line_end = file.find('\n', end + 2);
    if (line_end == std::string::npos)
        return false;
    if (std::sscanf(file.substr(end + 2, line_end - end - 2).c_str(), "-Y %d +X %d", &height, &width) != 2)
        return false;
    header = line_end + 1;
    return true;
}

TEST(RadianceDecodeEquivalenceFixtures, SharedHdrFiles)
{
    for (const char *rel : {"hdr/venice_sunset_1k.hdr", "hdr/hdrify_reference_gradient_flat.hdr"}) {
        SCOPED_TRACE(rel);
        const auto path = test::shared_fixture(QString::fromLatin1(rel));
        if (!path) {
            std::printf("shared fixture absent (../shared/fixtures/%s), skipped\n", rel);
            continue;
        }
        const QByteArray bytes = test::read_file(*path);
        const std::string file(bytes.constData(), size_t(bytes.size()));
        size_t header = 0;
        int width = 0, height = 0;
        ASSERT_TRUE(fixture_layout(file, header, width, height));
        expect_same(file, header, width, height);
        // Cut inside the data: at a third, at two thirds, a byte before the end.
        for (const size_t cut :
             {header + (file.size() - header) / 3, header + 2 * (file.size() - header) / 3, file.size() - 1}) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            expect_same(file.substr(0, cut), header, width, height);
        }
    }
}

} // namespace
} // namespace zentile
