#include "hdr_files.h"

#include <algorithm>
#include <cmath>

namespace zentile::test {

std::string hdr_header(int width, int height)
{
    return "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
           std::to_string(width) + "\n";
}

std::string flat_scanline(const std::vector<Rgbe> &pixels)
{
    std::string out;
    for (const Rgbe &p : pixels)
        out.append(reinterpret_cast<const char *>(p.data()), 4);
    return out;
}

std::string rle_scanline(const std::vector<Rgbe> &pixels, int announced)
{
    const int w = announced < 0 ? static_cast<int>(pixels.size()) : announced;
    std::string out{char(2), char(2), char((w >> 8) & 0xff), char(w & 0xff)};
    const size_t n = pixels.size();
    for (size_t ch = 0; ch < 4; ++ch) {
        size_t i = 0;
        while (i < n) {
            size_t run = 1;
            while (i + run < n && run < 127 && pixels[i + run][ch] == pixels[i][ch])
                ++run;
            if (run >= 3) {
                out.push_back(char(128 + run));
                out.push_back(char(pixels[i][ch]));
                i += run;
                continue;
            }
            // A literal up to the next run of three.
            size_t len = 0;
            while (i + len < n && len < 128) {
                if (i + len + 2 < n && pixels[i + len][ch] == pixels[i + len + 1][ch] &&
                    pixels[i + len][ch] == pixels[i + len + 2][ch])
                    break;
                ++len;
            }
            out.push_back(char(len));
            for (size_t k = 0; k < len; ++k)
                out.push_back(char(pixels[i + k][ch]));
            i += len;
        }
    }
    return out;
}

std::string hdr_file(int width, int height, bool rle, const std::function<Rgbe(int, int)> &pixel)
{
    std::string out = hdr_header(width, height);
    std::vector<Rgbe> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = pixel(x, y);
        out += rle ? rle_scanline(row) : flat_scanline(row);
    }
    return out;
}

Rgbe rgbe_from_float(float r, float g, float b)
{
    const float v = std::max({r, g, b});
    if (v < 1e-32f)
        return {0, 0, 0, 0};
    int e = 0;
    const float m = std::frexp(v, &e) * 256.0f / v;
    return {static_cast<std::uint8_t>(r * m), static_cast<std::uint8_t>(g * m),
            static_cast<std::uint8_t>(b * m), static_cast<std::uint8_t>(e + 128)};
}

} // namespace zentile::test
