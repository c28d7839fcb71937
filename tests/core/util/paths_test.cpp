#include "core/util/paths.h"

#include "core/util/error.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zentile;

namespace {

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const QString &value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name))
    {
        qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    const char *_name;
    bool _had;
    QByteArray _old;
};

} // namespace

TEST(Paths, RootAndConfigFollowTheEnvironment)
{
    const QString root = test::test_output_dir();
    ScopedEnv env("ZENTILE_ROOT", root);
    EXPECT_EQ(app_root(), QDir::cleanPath(root));
    EXPECT_EQ(config_dir(), QDir::cleanPath(root) + QStringLiteral("/config"));
    EXPECT_EQ(debug_log_path(), QDir::cleanPath(root) + QStringLiteral("/debug.log"));
    EXPECT_EQ(resources_dir(), QDir::cleanPath(root) + QStringLiteral("/src/resources"));
    {
        ScopedEnv appdata("APPDATA", QStringLiteral("/some/appdata"));
        EXPECT_EQ(user_data_dir(), QStringLiteral("/some/appdata"));
    }
}

TEST(Paths, PrivateTempFolderIsOursAndClosed)
{
    const QString base = test::test_output_dir();
    ScopedEnv tmp("TMPDIR", base);
    const QString dir = private_temp_dir();
    EXPECT_TRUE(dir.startsWith(base + QStringLiteral("/zentile-")));
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An open mode is closed again.
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    (void)private_temp_dir();
    ::stat(QFile::encodeName(dir).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const QString sub = private_temp_subdir(QStringLiteral("Zentile_Preview"));
    EXPECT_TRUE(QFileInfo(sub).isDir());
}

TEST(Paths, PlantedTempFolderIsRefused)
{
    const QString base = test::test_output_dir();
    ScopedEnv tmp("TMPDIR", base);
    const QString name = QFileInfo(private_temp_dir()).fileName();
    QDir(base + QLatin1Char('/') + name).removeRecursively();

    // A symbolic link planted where the folder goes.
    QDir().mkpath(base + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(base + QStringLiteral("/elsewhere"), base + QLatin1Char('/') + name));
    EXPECT_THROW((void)private_temp_dir(), Error);
    QFile::remove(base + QLatin1Char('/') + name);

    // A plain file in its place.
    test::write_file(base + QLatin1Char('/') + name, "x");
    EXPECT_THROW((void)private_temp_dir(), Error);
}
