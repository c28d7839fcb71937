#include "core/hdr/radiance_hdr.h"

#include "core/hdr/radiance_scanlines.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QFile>

#include <algorithm>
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
        return decode_radiance_scanlines(bytes.substr(line_end + 1), static_cast<int>(res->width),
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
