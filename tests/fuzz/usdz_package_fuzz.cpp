// libFuzzer target: a .usdz package opened from a file, as the viewport opens it:
// the package's first file, read by content (text or crate), composed, and every
// mesh accessor run on what it holds.

#include "core/usd/usd_error.h"
#include "core/usd/usdz_package.h"
#include "core/util/log.h"
#include "fuzz_usd_common.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {
std::unique_ptr<QTemporaryDir> dir;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::set_log_sink([](const std::string &) {});
    dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        const std::string_view root = zentile::usdz_root_layer(bytes, "fuzz");
        if (root.data() < bytes.data() || root.data() + root.size() > bytes.data() + bytes.size())
            std::abort();
    } catch (const zentile::UsdError &) {
    }
    const QString path = dir->filePath(QStringLiteral("in.usdz"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(bytes.data(), qint64(bytes.size()));
    }
    try {
        const zentile::UsdStagePtr stage = zentile::UsdStage::open(path, zentile::fuzz::small_limits());
        zentile::fuzz::read_every_mesh(*stage);
    } catch (const zentile::UsdError &) {
    }
    return 0;
}
