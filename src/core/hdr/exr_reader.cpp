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
#include <ImfTestFile.h>

#include <algorithm>
#include <array>
#include <string>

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
    try {
        Imf::InputFile file(file_name.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
        const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
        if (!hdr_size_allowed(width, height, limits))
            throw Error("OpenEXR image too large or empty (" + std::to_string(width) + " x "
                        + std::to_string(height) + "): " + u8(path));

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
            throw Error("OpenEXR file too short for its " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels (" + std::to_string(file_size) + " bytes, at least " + std::to_string(least) +
                        " needed): " + u8(path));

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
