// libFuzzer target: USD opened from files with composition across them. The input
// is split at lines "%%%% name" into files of one folder (the first part is
// root.usda); the root is opened as the viewport opens a model, so sublayers,
// references and payloads between the parts are followed, within the limits.

#include "core/usd/usd_error.h"
#include "fuzz_files_common.h"
#include "fuzz_usd_common.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {
std::unique_ptr<QTemporaryDir> dir;

void write(const QString &path, std::string_view bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(bytes.data(), qint64(bytes.size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A fresh folder per input: files of an earlier input must not answer this one.
    QDir folder(dir->path());
    folder.removeRecursively();
    QDir().mkpath(dir->path());
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    std::string name = "root.usda";
    int files = 0;
    for (;;) {
        const std::size_t sep = rest.find("\n%%%% ");
        const std::string_view part = rest.substr(0, sep);
        const bool plain = !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
        });
        const QString file = QString::fromUtf8(name.data(), qsizetype(name.size()));
        if (plain && ++files <= 16)
            write(folder.filePath(file), part);
        if (sep == std::string_view::npos)
            break;
        rest.remove_prefix(sep + 6);
        const std::size_t nl = rest.find('\n');
        name = std::string(rest.substr(0, std::min<std::size_t>(nl, 64)));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    try {
        const zentile::UsdStagePtr stage = zentile::UsdStage::open(folder.filePath(QStringLiteral("root.usda")),
                                                                   zentile::fuzz::small_limits());
        zentile::fuzz::read_every_mesh(*stage);
    } catch (const zentile::UsdError &) {
    }
    return 0;
}
