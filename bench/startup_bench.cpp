// Start-up time: from starting the process to the main window's first paint.
//
// Runs itself as a child N times (default 10); each child builds the application and
// the window, shows it and, once the window has painted, prints "shown <ms>" (its own
// time since main was entered) and quits. The parent measures the wall time from
// starting the child to that line, so process start and library loading count too.
// Needs a display (run under xvfb-run on a headless machine).

#include "core/util/numbers.h"
#include "ui/common/opengl_probe.h"
#include "ui/main_window/application.h"
#include "ui/main_window/zentile_app.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Quits the event loop once the window has painted for the first time.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QElapsedTimer *clock) : _clock(clock) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !_seen) {
            _seen = true;
            // after the paint event has been handled and flushed
            QTimer::singleShot(0, qApp, [this] {
                std::printf("shown %lld\n", static_cast<long long>(_clock->elapsed()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer *_clock;
    bool _seen = false;
};

int run_child(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    // the same steps as the program's main
    QApplication app(argc, argv);
    (void)zentile::opengl_probe();
    zentile::Application application;
    zentile::ZentileApp window(application);
    FirstPaint watcher(&clock);
    window.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void print_row(const char *name, const std::vector<double> &v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    std::printf("%-28s min %s ms   median %s ms   max %s ms\n", name, zentile::format_fixed(*lo, 1).c_str(),
                zentile::format_fixed(median(v), 1).c_str(), zentile::format_fixed(*hi, 1).c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--child")
        return run_child(argc, argv);

    int runs = 10;
    if (argc > 1)
        runs = static_cast<int>(zentile::parse_int(argv[1]).value_or(10));
    runs = std::max(runs, 1);

    QCoreApplication app(argc, argv);
    // An empty application root: no config, so every run opens the same tab.
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZENTILE_ROOT"), root.path());

    std::vector<double> wall;
    std::vector<double> inside;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForStarted(10000)) {
            std::fprintf(stderr, "startup_bench: cannot start the child process\n");
            return 1;
        }
        QByteArray line;
        while (!line.contains('\n') && child.waitForReadyRead(30000))
            line += child.readAllStandardOutput();
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        child.waitForFinished(10000);
        if (!line.startsWith("shown ")) {
            std::fprintf(stderr, "startup_bench: the window did not show (is there a display?)\n%s",
                         child.readAllStandardError().constData());
            return 1;
        }
        const QByteArray num = line.mid(6).trimmed();
        const double own = zentile::parse_double(num.toStdString()).value_or(0.0);
        wall.push_back(elapsed);
        inside.push_back(own);
    }
    std::printf("startup_bench: %d runs\n", runs);
    print_row("process start -> painted", wall);
    print_row("main() -> painted", inside);
    return 0;
}
