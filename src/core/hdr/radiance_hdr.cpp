#include "core/hdr/radiance_hdr.h"

#include "core/hdr/radiance_scanlines.h"
#include "core/util/huge_pages.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QFile>

#include <algorithm>
#include <memory>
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
    if (sign_axis('Y') && blanks() && number(r.height) && blanks() && sign_axis('X') && blanks() &&
        number(r.width))
        return r;
    return std::nullopt;
}

} // namespace

bool hdr_size_allowed(std::int64_t width, std::int64_t height, const HdrLimits &limits)
{
    return width >= 1 && height >= 1 && width <= limits.max_side && height <= limits.max_side &&
           width * height <= limits.max_pixels;
}

std::int64_t hdr_max_file_bytes(const HdrLimits &limits)
{
    // a literal of 128 bytes costs 129; each scanline has a 4-byte start; the header
    // and resolution line get a generous allowance
    return limits.max_pixels * 4 / 128 * 129 + limits.max_side * 4 + (std::int64_t{1} << 20);
}

std::int64_t hdr_min_scanline_bytes(std::int64_t width)
{
    const std::int64_t flat = 4 * width;
    return width < 32768 ? std::min(flat, 4 + 4 * 2 * ((width + 126) / 127)) : flat;
}

std::optional<HdrPixels> parse_radiance_hdr_bytes(std::string_view bytes, const HdrLimits &limits,
                                                  std::string *reason)
{
    const auto refuse = [&](std::string why) -> std::optional<HdrPixels> {
        if (reason)
            *reason = std::move(why);
        return std::nullopt;
    };
    size_t header_end = bytes.find("\n\n");
    if (header_end != Bytes::npos) {
        header_end += 2;
    } else {
        header_end = bytes.find("\r\n\r\n");
        if (header_end == Bytes::npos)
            return refuse("no end of the header");
        header_end += 4;
    }
    const std::string header = ascii_text(bytes.substr(0, header_end));
    if (header.find("#?RADIANCE") == std::string::npos && header.find("#?RGBE") == std::string::npos)
        return refuse("no #?RADIANCE or #?RGBE in the header");

    const size_t line_end = bytes.find('\n', header_end);
    if (line_end == Bytes::npos)
        return refuse("no resolution line");
    const std::string line = ascii_text(bytes.substr(header_end, line_end - header_end));
    const std::optional<Resolution> res = parse_resolution(trimmed(line));
    if (!res)
        return refuse("resolution line \"" + std::string(trimmed(line).substr(0, 40)) + "\" not understood");
    // Zero-sized images would make an empty environment; oversized ones are refused
    // before their pixels are allocated.
    const std::string size_text = std::to_string(res->width) + " x " + std::to_string(res->height);
    if (!hdr_size_allowed(res->width, res->height, limits))
        return refuse("image size " + size_text + " outside the limits");
    const std::string_view data = bytes.substr(line_end + 1);
    if (res->width * res->height > hdr_unbacked_pixels &&
        static_cast<std::int64_t>(data.size()) < res->height * hdr_min_scanline_bytes(res->width))
        return refuse("the header declares " + size_text + " pixels, but the file holds only " +
                      std::to_string(data.size()) + " bytes of pixel data");

    try {
        auto img = decode_radiance_scanlines(data, static_cast<int>(res->width), static_cast<int>(res->height));
        if (!img)
            return refuse("a run-length scanline announces a width other than " + std::to_string(res->width));
        return img;
    } catch (const std::exception &e) {
        log_line("[ShaderViewer]", std::string("HDR parse: ") + e.what());
        return refuse(e.what());
    }
}

std::optional<HdrPixels> _parse_radiance_hdr(const QString &path, std::string *reason)
{
    const auto fail = [&](const std::string &why) -> std::optional<HdrPixels> {
        log_line("[ShaderViewer]", "HDR parse: " + why);
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail("cannot read " + u8(path) + ": " + u8(file.errorString()));
    if (!file.isSequential() && file.size() > hdr_max_file_bytes())
        return fail("file too large (" + std::to_string(file.size()) + " bytes): " + u8(path));
    QByteArray bytes;                    // a pipe's, or a file that grew while read
    std::unique_ptr<ScratchBytes> whole; // a file's, read in one piece
    std::string_view data;
    try {
        if (file.isSequential()) {
            // a pipe or device has no size: read in pieces up to the cap
            while (!file.atEnd() && bytes.size() <= hdr_max_file_bytes())
                bytes += file.read(1 << 20);
            if (bytes.size() > hdr_max_file_bytes())
                return fail("file too large: " + u8(path));
            data = std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            // into memory that takes few page faults: it is written once and dropped
            ScratchRead read = read_into_scratch(file, static_cast<std::size_t>(file.size()));
            if (read.longer) {
                read.bytes.reset();
                file.seek(0);
                bytes = file.readAll();
                data = std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
            } else {
                whole = std::move(read.bytes);
                data = std::string_view(whole->data(), read.got);
            }
        }
    } catch (const std::exception &e) {
        return fail(e.what());
    }
    if (file.error() != QFileDevice::NoError)
        return fail("cannot read " + u8(path) + ": " + u8(file.errorString()));
    return parse_radiance_hdr_bytes(data, {}, reason);
}

} // namespace zentile
