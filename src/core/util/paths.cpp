#include "core/util/paths.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentile {

namespace {

QString packaged_root()
{
    if (!QCoreApplication::instance())
        return {};
    const QString dir = QCoreApplication::applicationDirPath();
    if (QFileInfo(dir + QStringLiteral("/src/resources")).isDir())
        return dir;
    return {};
}

QString user_name()
{
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(geteuid());
}

// Creates dir with mode 0700 or checks an existing one: a real folder owned by us.
void ensure_private_dir(const QString &dir)
{
    const QByteArray p = QFile::encodeName(dir);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        throw Error("cannot create temporary folder " + u8(dir) + ": " + std::strerror(errno));
    struct stat st
    {};
    if (::lstat(p.constData(), &st) != 0)
        throw Error("cannot inspect temporary folder " + u8(dir) + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        throw Error("temporary folder is a symbolic link, refused: " + u8(dir));
    if (!S_ISDIR(st.st_mode))
        throw Error("temporary folder is not a folder, refused: " + u8(dir));
    if (st.st_uid != geteuid())
        throw Error("temporary folder belongs to another user, refused: " + u8(dir));
    if ((st.st_mode & 0077) != 0 && ::chmod(p.constData(), 0700) != 0)
        throw Error("cannot restrict temporary folder " + u8(dir) + ": " + std::strerror(errno));
}

} // namespace

QString app_root()
{
    const QString env = qEnvironmentVariable("ZENTILE_ROOT");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    const QString packaged = packaged_root();
    if (!packaged.isEmpty())
        return packaged;
    return QStringLiteral(ZENTILE_SOURCE_ROOT);
}

bool running_from_sources()
{
    return !qEnvironmentVariableIsEmpty("ZENTILE_ROOT") || packaged_root().isEmpty();
}

QString resources_dir()
{
    return app_root() + QStringLiteral("/src/resources");
}
QString debug_log_path()
{
    return app_root() + QStringLiteral("/debug.log");
}

QString user_data_dir()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (!appdata.isEmpty())
        return appdata;
    return QDir::homePath();
}

QString user_app_dir()
{
    return user_data_dir() + QStringLiteral("/Zentile");
}

QString config_dir()
{
    if (running_from_sources())
        return app_root() + QStringLiteral("/config");
    return user_app_dir() + QStringLiteral("/config");
}

QString documents_dir()
{
    return QDir::homePath() + QStringLiteral("/Documents");
}

QString private_temp_dir()
{
    const QString dir = QDir::tempPath() + QStringLiteral("/zentile-") + user_name();
    ensure_private_dir(dir);
    return dir;
}

QString private_temp_subdir(const QString &name)
{
    const QString dir = private_temp_dir() + QLatin1Char('/') + name;
    ensure_private_dir(dir);
    return dir;
}

} // namespace zentile
