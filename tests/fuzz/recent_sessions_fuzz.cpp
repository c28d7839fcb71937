// libFuzzer target: the recent-sessions list on arbitrary bytes, read and then
// added to, as the window does after every save and load.

#include "core/project/session_file.h"
#include "fuzz_files_common.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    qputenv("APPDATA", QFile::encodeName(zentile::fuzz::scratch_dir()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zentile;
    static const QString list = recent_sessions_path();
    static const QString session = fuzz::input_file("a.ztsession", reinterpret_cast<const std::uint8_t *>("{}"),
                                                    2);
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    f.close();
    const QStringList paths = read_recent_sessions();
    if (paths.size() > 1000000)
        std::abort();
    add_recent_session(session);
    const QStringList after = read_recent_sessions();
    if (after.isEmpty() || after.front() != session || after.size() > kMaxRecentSessions)
        std::abort();
    return 0;
}
