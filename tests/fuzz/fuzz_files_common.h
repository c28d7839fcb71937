#pragma once
// Shared by the file-reader fuzz targets: each input is written to a file of the
// process's own, and the real reader opens it by path.

#include "core/util/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace zentile::fuzz {

// A folder of this process under the system temporary folder.
inline const QString &scratch_dir()
{
    static const QString dir = [] {
        const QString d = QDir::tempPath() + QStringLiteral("/zentile-fuzz-") +
                          QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

// Writes the input to <scratch>/<name> and returns the path.
inline QString input_file(const char *name, const std::uint8_t *data, std::size_t size)
{
    const QString path = scratch_dir() + QLatin1Char('/') + QString::fromLatin1(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    if (size &&
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
        std::abort();
    return path;
}

inline void quiet_log()
{
    set_log_sink([](const std::string &) {});
}

} // namespace zentile::fuzz
