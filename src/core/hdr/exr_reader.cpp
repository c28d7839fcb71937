#include "core/hdr/exr_reader.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QFile>
#include <QFileInfo>

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfStdIO.h>
#include <ImfVersion.h>
#include <ImfTestFile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace zentile {

namespace {

// Scanlines per block of each compression (the format's fixed values).
int lines_per_block(Imf::Compression c)
{
    switch (c) {
    case Imf::ZIP_COMPRESSION:
        return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
        return 32;
    case Imf::DWAB_COMPRESSION:
        return 256;
    default:
        return 1;
    }
}

// The size a typed attribute's value has, when its type fixes it; 0 when not.
std::int64_t fixed_attribute_size(std::string_view type)
{
    static const std::pair<std::string_view, std::int64_t> sizes[] = {
        {"box2i", 16},    {"box2f", 16},   {"compression", 1},
        {"lineOrder", 1}, {"envmap", 1},   {"deepImageState", 1},
        {"float", 4},     {"double", 8},   {"int", 4},
        {"v2i", 8},       {"v2f", 8},      {"v2d", 16},
        {"v3i", 12},      {"v3f", 12},     {"v3d", 24},
        {"m33f", 36},     {"m33d", 72},    {"m44f", 64},
        {"m44d", 128},    {"rational", 8}, {"timecode", 8},
        {"keycode", 28},  {"tiledesc", 9}, {"chromaticities", 32}};
    for (const auto &[name, bytes] : sizes)
        if (name == type)
            return bytes;
    return 0;
}

// The bytes a channel list's entries take: names ending in 0 with 16 bytes each,
// then a 0; -1 when it runs past `value`.
std::int64_t channel_list_size(std::string_view value)
{
    std::size_t p = 0;
    while (p < value.size() && value[p] != '\0') {
        const std::size_t end = value.find('\0', p);
        if (end == std::string_view::npos || value.size() - end - 1 < 16)
            return -1;
        p = end + 1 + 16;
    }
    return p < value.size() ? static_cast<std::int64_t>(p + 1) : -1;
}

// Every attribute of the first header within the file, each value exactly as long
// as its type reads it: the library allocates what an attribute's size field says,
// and reads typed values by their type, so a size that disagrees would put it
// out of step with the attributes that follow.
void check_header_sizes(QFile &f, const QString &path)
{
    const qint64 size = f.size();
    qint64 pos = 8;
    const auto bad = [&](const std::string &why) { return Error("OpenEXR header " + why + ": " + u8(path)); };
    for (;;) {
        f.seek(pos);
        const QByteArray head = f.read(2 * 256 + 4);
        const qsizetype name_end = head.indexOf('\0');
        if (name_end < 0)
            throw bad("ends inside its attribute list");
        if (name_end == 0)
            return;
        const qsizetype type_end = head.indexOf('\0', name_end + 1);
        if (type_end < 0 || head.size() < type_end + 5)
            throw bad("ends inside its attribute list");
        const std::string name = head.left(name_end).toStdString();
        const std::string type = head.mid(name_end + 1, type_end - name_end - 1).toStdString();
        std::int32_t bytes = 0;
        std::memcpy(&bytes, head.constData() + type_end + 1, 4);
        pos += type_end + 5;
        if (bytes < 0 || bytes > size - pos)
            throw bad("attribute \"" + name + "\" declares " + std::to_string(bytes) +
                      " bytes past the end of the file");
        const std::int64_t fixed = fixed_attribute_size(type);
        bool fits = fixed == 0 || fixed == bytes;
        if (type == "chlist" || type == "preview") {
            f.seek(pos);
            const QByteArray value = f.read(bytes);
            if (type == "chlist") {
                fits = channel_list_size(std::string_view(value.constData(), std::size_t(value.size()))) ==
                       bytes;
            } else {
                std::uint32_t wh[2] = {0, 0};
                if (value.size() >= 8)
                    std::memcpy(wh, value.constData(), 8);
                fits = value.size() >= 8 && 8 + 4 * std::uint64_t(wh[0]) * wh[1] == std::uint64_t(bytes);
            }
        }
        if (!fits)
            throw bad("attribute \"" + name + "\" of type " + type + " has a value of " +
                      std::to_string(bytes) + " bytes that its type does not read");
        pos += bytes;
    }
}

// A single-part scanline file: its size within the limits, and every block named by
// its offset table inside the file with the size its block header declares. The
// library would otherwise size its buffers by whatever a block header says.
void check_blocks(const std::string &file_name, const QString &path, const HdrLimits &limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error("cannot read " + u8(path) + ": " + u8(f.errorString()));
    check_header_sizes(f, path);
    Imf::StdIFStream in(file_name.c_str());
    char start[8];
    in.read(start, 8);
    int version = 0;
    std::memcpy(&version, start + 4, 4);
    if (Imf::isTiled(version) || Imf::isMultiPart(version) || Imf::isNonImage(version))
        return; // the library's own checks
    Imf::Header header;
    header.readFrom(in, version);
    const Imath::Box2i window = header.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (!hdr_size_allowed(width, height, limits))
        throw Error("OpenEXR image too large or empty (" + std::to_string(width) + " x " +
                    std::to_string(height) + "): " + u8(path));
    const std::int64_t lines = lines_per_block(header.compression());
    const std::int64_t blocks = (height + lines - 1) / lines;
    const std::int64_t table = static_cast<std::int64_t>(in.tellg());
    const std::int64_t size = f.size();
    const auto outside = [&](std::int64_t i) {
        return Error("OpenEXR block " + std::to_string(i) + " of " + std::to_string(blocks) +
                     " lies outside the file (" + std::to_string(size) + " bytes): " + u8(path));
    };
    if (table + 8 * blocks > size)
        throw outside(0);
    f.seek(table);
    const QByteArray offsets = f.read(8 * blocks);
    for (std::int64_t i = 0; i < blocks; ++i) {
        std::uint64_t at = 0;
        std::memcpy(&at, offsets.constData() + 8 * i, 8);
        if (at > std::uint64_t(size) || std::uint64_t(size) - at < 8)
            throw outside(i);
        f.seek(static_cast<qint64>(at));
        const QByteArray head = f.read(8);
        std::int32_t bytes = 0;
        std::memcpy(&bytes, head.constData() + 4, 4);
        if (head.size() != 8 || bytes < 0 || std::uint64_t(bytes) > std::uint64_t(size) - at - 8)
            throw outside(i);
    }
}

} // namespace

bool is_exr_file(const QString &path)
{
    return Imf::isOpenExrFile(QFile::encodeName(path).constData());
}

HdrPixels read_exr_rgb(const QString &path, const HdrLimits &limits)
{
    const std::string file_name = QFile::encodeName(path).toStdString();
    // Anything else never reaches the library's decoder.
    if (!Imf::isOpenExrFile(file_name.c_str()))
        throw Error("not an OpenEXR file: " + u8(path));
    // The library refuses larger sides while it reads the header, before it sizes
    // its own tables by them; the limits below then apply to what remains.
    static const bool sides_capped = [] {
        Imf::Header::setMaxImageSize(static_cast<int>(HdrLimits{}.max_side),
                                     static_cast<int>(HdrLimits{}.max_side));
        return true;
    }();
    (void)sides_capped;
    try {
        check_blocks(file_name, path, limits);
        Imf::InputFile file(file_name.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
        const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
        if (!hdr_size_allowed(width, height, limits))
            throw Error("OpenEXR image too large or empty (" + std::to_string(width) + " x " +
                        std::to_string(height) + "): " + u8(path));

        // Every scanline block has an 8-byte offset and, uncompressed, all its samples: a
        // header cannot declare more than the file holds.
        const Imf::Compression compression = file.header().compression();
        const std::int64_t blocks = (height + lines_per_block(compression) - 1) / lines_per_block(compression);
        const bool tiled = file.header().hasTileDescription();
        std::int64_t least = tiled ? 0 : blocks * 8;
        if (compression == Imf::NO_COMPRESSION) {
            std::int64_t sample_bytes = 0;
            for (auto c = file.header().channels().begin(); c != file.header().channels().end(); ++c)
                sample_bytes += c.channel().type == Imf::HALF ? 2 : 4;
            least += height * width * sample_bytes;
        }
        const qint64 file_size = QFileInfo(path).size();
        if (file_size < least)
            throw Error("OpenEXR file too short for its " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels (" + std::to_string(file_size) + " bytes, at least " +
                        std::to_string(least) + " needed): " + u8(path));

        const Imf::ChannelList &channels = file.header().channels();
        std::array<const char *, 3> names{"R", "G", "B"};
        bool grey = false;
        if (!channels.findChannel("R") || !channels.findChannel("G") || !channels.findChannel("B")) {
            grey = true;
            if (channels.findChannel("Y")) {
                names[0] = "Y";
            } else {
                auto it = channels.begin();
                if (it == channels.end() || ++channels.begin() != channels.end())
                    throw Error("OpenEXR file has neither R, G, B nor a single channel: " + u8(path));
                names[0] = it.name();
            }
        }

        HdrPixels img;
        img.width = static_cast<int>(width);
        img.height = static_cast<int>(height);
        img.rgb.assign(static_cast<size_t>(width * height) * 3, 0.0f);
        const size_t x_stride = 3 * sizeof(float);
        const size_t y_stride = x_stride * static_cast<size_t>(width);
        Imf::FrameBuffer frame;
        for (int c = 0; c < (grey ? 1 : 3); ++c) {
            frame.insert(names[static_cast<size_t>(c)],
                         Imf::Slice::Make(Imf::FLOAT, img.rgb.data() + c, window, x_stride, y_stride));
        }
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);

        for (size_t i = 0; i < img.rgb.size(); i += 3) {
            float *px = img.rgb.data() + i;
            if (grey)
                px[1] = px[2] = px[0];
            for (int c = 0; c < 3; ++c)
                px[c] = px[c] > 0.0f ? px[c] : 0.0f; // NaN too
        }
        return img;
    } catch (const Error &) {
        throw;
    } catch (const std::exception &e) {
        throw Error(std::string("OpenEXR: ") + e.what());
    }
}

} // namespace zentile
