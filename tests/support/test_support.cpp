#include "test_support.h"

#include "core/util/log.h"
#include "core/util/text_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <ctime>

namespace zentile::test {

QString test_output_dir()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') +
                              QString::fromUtf8(info->name())
                        : QStringLiteral("no_test");
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString dir = QStringLiteral(ZENTILE_TEST_OUTPUT_DIR) + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

const QString &current_test_dir()
{
    static std::string test;
    static QString path;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string now = info ? std::string(info->test_suite_name()) + '.' + info->name() : std::string();
    if (path.isEmpty() || now != test) {
        test = now;
        path = test_output_dir();
    }
    return path;
}

std::optional<QString> shared_fixture(const QString &relative)
{
    const QString path = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR) + QLatin1Char('/') + relative;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

QString write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

std::string read_text(const QString &path)
{
    return read_file(path).toStdString();
}

std::string platform_text(const std::string &text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += platform_line_separator();
        else
            out += c;
    }
    return out;
}

std::chrono::system_clock::time_point local_time(int y, int mo, int d, int h, int mi, int s, long long us)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::microseconds(us);
}

ProcessResult run_process(const QString &program, const QStringList &args, int timeout_ms,
                          const QString &work_dir, const QStringList &extra_env)
{
    ProcessResult r;
    QProcess p;
    if (!extra_env.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &kv : extra_env) {
            const qsizetype eq = kv.indexOf(QLatin1Char('='));
            if (eq > 0)
                env.insert(kv.left(eq), kv.mid(eq + 1));
        }
        p.setProcessEnvironment(env);
    }
    if (!work_dir.isEmpty())
        p.setWorkingDirectory(work_dir);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return r;
    r.started = true;
    if (!p.waitForFinished(timeout_ms)) {
        p.kill();
        p.waitForFinished();
    }
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString find_program(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

LogLines::LogLines()
{
    set_log_sink([this](const std::string &l) { lines.push_back(l); });
}

LogLines::~LogLines()
{
    set_log_sink({});
}

bool LogLines::has(const std::string &text) const
{
    for (const auto &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace zentile::test
