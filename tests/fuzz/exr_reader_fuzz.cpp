// libFuzzer target: the OpenEXR environment reader on one file, then the clamp the
// environment gets before upload. Whatever it accepts must hold width x height x 3
// values within the limits, none negative or NaN, and none above the largest half
// float once clamped.

#include "core/hdr/exr_reader.h"
#include "core/hdr/hdr_loader.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QFile>
#include <QTemporaryDir>

#include <Iex.h>
#include <ImfThreading.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
std::unique_ptr<QTemporaryDir> dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::set_log_sink([](const std::string &) {});
    Imf::setGlobalThreadCount(0);
    dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = dir->filePath(QStringLiteral("in.exr"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    // Small limits keep every accepted image well inside the fuzzer's memory.
    const zentile::HdrLimits limits{2048, 1 << 18};
    try {
        zentile::HdrPixels img = zentile::read_exr_rgb(path, limits);
        if (!zentile::hdr_size_allowed(img.width, img.height, limits) ||
            img.rgb.size() != std::size_t(img.width) * std::size_t(img.height) * 3)
            std::abort();
        for (const float v : img.rgb)
            if (!(v >= 0.0f))
                std::abort();
        zentile::clamp_environment_texels(img);
        for (const float v : img.rgb)
            if (!(v >= 0.0f && v <= 65504.0f))
                std::abort();
    } catch (const zentile::Error &) {
    }
    return 0;
}
