#include "core/hdr/radiance_hdr.h"

#include "core/raster/image_ops.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace zentile {

namespace {

using Bytes = std::string_view;

// White space as the resolution line's grammar knows it (ASCII plus the four
// information separators, which count as blanks too).
bool is_blank(unsigned char c)
{
    return c == ' ' || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}

// ASCII text of the bytes; bytes above 127 are dropped.
std::string ascii_text(Bytes bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        if (static_cast<unsigned char>(ch) < 0x80)
            out.push_back(ch);
    }
    return out;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_blank(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

struct Resolution
{
    std::int64_t height = 0;
    std::int64_t width = 0;
};

// "<sign>Y <H> <sign>X <W>" at the start of the line; the rest is ignored and the
// signs are not interpreted. Numbers saturate far above any allowed size.
std::optional<Resolution> parse_resolution(std::string_view line)
{
    size_t i = 0;
    const auto sign_axis = [&](char axis) {
        if (i + 1 >= line.size() || (line[i] != '+' && line[i] != '-') || line[i + 1] != axis)
            return false;
        i += 2;
        return true;
    };
    const auto blanks = [&] {
        const size_t start = i;
        while (i < line.size() && is_blank(static_cast<unsigned char>(line[i])))
            ++i;
        return i > start;
    };
    const auto number = [&](std::int64_t &out) {
        const size_t start = i;
        out = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            out = std::min<std::int64_t>(out * 10 + (line[i] - '0'), std::int64_t{1} << 40);
            ++i;
        }
        return i > start;
    };
    Resolution r;
    if (sign_axis('Y') && blanks() && number(r.height) && blanks() && sign_axis('X') && blanks()
        && number(r.width))
        return r;
    return std::nullopt;
}

// 2^(E - 136) per exponent byte; 0 for E = 0, so that pixel is black. Every
// product with a byte value is exact in float.
const std::array<float, 256> &exponent_factors()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int e = 1; e < 256; ++e)
            t[static_cast<size_t>(e)] = std::ldexp(1.0f, e - 136);
        return t;
    }();
    return table;
}

// Walks the four run-length channels of one scanline from p, writing planar
// (R.., G.., B.., E..) bytes when Write. A channel cut short by the end of the data
// keeps 0; a run or literal that needs bytes past the end throws.
template <bool Write>
void walk_rle_channels(const unsigned char *data, size_t size, size_t &p, int width, unsigned char *planes)
{
    const size_t w = static_cast<size_t>(width);
    if constexpr (Write)
        std::memset(planes, 0, 4 * w);
    for (int ch = 0; ch < 4; ++ch) {
        unsigned char *out = Write ? planes + static_cast<size_t>(ch) * w : nullptr;
        size_t col = 0;
        while (col < w && p < size) {
            const unsigned code = data[p++];
            if (code > 128) {
                const size_t count = std::min<size_t>(code - 128, w - col);
                if (p >= size)
                    throw Error("run-length data ends inside a run at byte " + std::to_string(p));
                if constexpr (Write)
                    std::memset(out + col, data[p], count);
                ++p;
                col += count;
            } else {
                const size_t count = std::min<size_t>(code, w - col);
                if (count > size - p)
                    throw Error("run-length data ends inside a literal at byte " + std::to_string(p));
                if constexpr (Write)
                    std::memcpy(out + col, data + p, count);
                p += count;
                col += count;
            }
        }
    }
}

void store_planar_row(const unsigned char *planes, int width, float *row)
{
    const auto &factor = exponent_factors();
    const size_t w = static_cast<size_t>(width);
    const unsigned char *r = planes;
    const unsigned char *g = planes + w;
    const unsigned char *b = planes + 2 * w;
    const unsigned char *e = planes + 3 * w;
    for (size_t x = 0; x < w; ++x) {
        const float f = factor[e[x]];
        row[3 * x] = static_cast<float>(r[x]) * f;
        row[3 * x + 1] = static_cast<float>(g[x]) * f;
        row[3 * x + 2] = static_cast<float>(b[x]) * f;
    }
}

void store_flat_row(const unsigned char *rgbe, int width, float *row)
{
    const auto &factor = exponent_factors();
    const size_t w = static_cast<size_t>(width);
    for (size_t x = 0; x < w; ++x) {
        const unsigned char *px = rgbe + 4 * x;
        const float f = factor[px[3]];
        row[3 * x] = static_cast<float>(px[0]) * f;
        row[3 * x + 1] = static_cast<float>(px[1]) * f;
        row[3 * x + 2] = static_cast<float>(px[2]) * f;
    }
}

struct Scanline
{
    size_t offset;  // of its pixel bytes (run-length: after the 4-byte marker)
    bool rle;
};

// The pixel data after the resolution line. The scanlines are first located in
// order (run-length lengths are only known by walking them), then decoded in row
// bands on all cores. Throws on a run cut short.
std::optional<HdrPixels> decode_scanlines(Bytes pixel_data, int width, int height)
{
    const auto *data = reinterpret_cast<const unsigned char *>(pixel_data.data());
    const size_t size = pixel_data.size();
    const size_t w = static_cast<size_t>(width);

    std::vector<Scanline> lines;
    lines.reserve(static_cast<size_t>(height));
    size_t p = 0;
    for (int y = 0; y < height; ++y) {
        if (size - p < 4)
            break;
        if (data[p] == 2 && data[p + 1] == 2 && width < 32768) {
            const int announced = (data[p + 2] << 8) | data[p + 3];
            if (announced != width)
                return std::nullopt;
            p += 4;
            lines.push_back({p, true});
            walk_rle_channels<false>(data, size, p, width, nullptr);
        } else {
            // Flat data (old-style run-length scanlines read as flat data too).
            if (size - p < 4 * w)
                break;
            lines.push_back({p, false});
            p += 4 * w;
        }
    }

    HdrPixels img;
    img.width = width;
    img.height = height;
    img.rgb.resize(w * static_cast<size_t>(height) * 3);
    // Rows the data never reached (the picture's bottom) stay black.
    const size_t missing = static_cast<size_t>(height) - lines.size();
    std::memset(img.rgb.data(), 0, missing * w * 3 * sizeof(float));

    for_each_row_band(static_cast<int>(lines.size()), static_cast<qint64>(8 * w), [&](int first, int end) {
        std::vector<unsigned char> planes(4 * w);
        for (int i = first; i < end; ++i) {
            const Scanline &line = lines[static_cast<size_t>(i)];
            float *row = img.rgb.data() + static_cast<size_t>(height - 1 - i) * w * 3;
            if (line.rle) {
                size_t q = line.offset;
                walk_rle_channels<true>(data, size, q, width, planes.data());
                store_planar_row(planes.data(), width, row);
            } else {
                store_flat_row(data + line.offset, width, row);
            }
        }
    });
    return img;
}

} // namespace

bool hdr_size_allowed(std::int64_t width, std::int64_t height, const HdrLimits &limits)
{
    return width >= 1 && height >= 1 && width <= limits.max_side && height <= limits.max_side
           && width * height <= limits.max_pixels;
}

std::optional<HdrPixels> parse_radiance_hdr_bytes(std::string_view bytes, const HdrLimits &limits)
{
    size_t header_end = bytes.find("\n\n");
    if (header_end != Bytes::npos) {
        header_end += 2;
    } else {
        header_end = bytes.find("\r\n\r\n");
        if (header_end == Bytes::npos)
            return std::nullopt;
        header_end += 4;
    }
    const std::string header = ascii_text(bytes.substr(0, header_end));
    if (header.find("#?RADIANCE") == std::string::npos && header.find("#?RGBE") == std::string::npos)
        return std::nullopt;

    const size_t line_end = bytes.find('\n', header_end);
    if (line_end == Bytes::npos)
        return std::nullopt;
    const std::string line = ascii_text(bytes.substr(header_end, line_end - header_end));
    const std::optional<Resolution> res = parse_resolution(trimmed(line));
    // Zero-sized images would make an empty environment; oversized ones are refused
    // before their pixels are allocated.
    if (!res || !hdr_size_allowed(res->width, res->height, limits))
        return std::nullopt;

    try {
        return decode_scanlines(bytes.substr(line_end + 1), static_cast<int>(res->width),
                                static_cast<int>(res->height));
    } catch (const std::exception &e) {
        log_line("[ShaderViewer]", std::string("HDR parse: ") + e.what());
        return std::nullopt;
    }
}

std::optional<HdrPixels> _parse_radiance_hdr(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        log_line("[ShaderViewer]", "HDR parse: cannot read " + u8(path) + ": " + u8(file.errorString()));
        return std::nullopt;
    }
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::exception &e) {
        log_line("[ShaderViewer]", std::string("HDR parse: ") + e.what());
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        log_line("[ShaderViewer]", "HDR parse: cannot read " + u8(path) + ": " + u8(file.errorString()));
        return std::nullopt;
    }
    return parse_radiance_hdr_bytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

} // namespace zentile
