// Document load: how long the GUI thread stalls while the main window loads the
// largest real fixture, and how long the load takes.
//
// A 5 ms timer runs on the GUI thread during each load; its worst lateness is the
// longest stall of the event loop. Reported separately: while the worker analyses
// (the window should stay responsive) and in total (including the finish on the GUI
// thread: the 150 dpi base render and the list fills). Needs a display: run under
// xvfb-run on a headless machine.
//
// Usage: load_bench [file] [runs]   (default: the largest file of ../shared/fixtures/pdf, 5 runs)

#include "core/project/load_worker.h"
#include "core/util/memory.h"
#include "ui/main_window/application.h"
#include "ui/main_window/zentile_app.h"
#include "ui/mask_designer/document_loader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString largest_fixture()
{
    const QDir dir(QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf"));
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Size);
    return files.isEmpty() ? QString() : files.first().absoluteFilePath();
}

struct Run
{
    double total_ms = 0;        // load_pdf to the end of the finish
    double worker_ms = 0;       // load_pdf to the finish's start
    double stall_worker_ms = 0; // worst timer lateness while the worker ran
    double stall_total_ms = 0;  // worst timer lateness over the whole load
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    zentile::return_large_buffers_on_free(); // as the application does
    QApplication app(argc, argv);
    const QString file = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1]) : largest_fixture();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        std::fprintf(stderr, "no fixture to load (../shared/fixtures/pdf absent); pass a file\n");
        return 1;
    }
    QTemporaryDir root;
    qputenv("ZENTILE_ROOT", QFile::encodeName(root.path()));

    zentile::Application application;
    zentile::ZentileApp window(application);
    window.show();
    QApplication::processEvents();

    constexpr int tick_ms = 5;
    std::vector<Run> results;
    for (int r = 0; r < runs; ++r) {
        Run run;
        QElapsedTimer clock;
        QElapsedTimer since_tick;
        bool in_worker = true;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(tick_ms);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const double late = static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - tick_ms;
            since_tick.restart();
            run.stall_total_ms = std::max(run.stall_total_ms, late);
            if (in_worker)
                run.stall_worker_ms = std::max(run.stall_worker_ms, late);
        });
        QEventLoop loop;
        clock.start();
        since_tick.start();
        ticker.start();
        application.loader()->load_pdf(file);
        zentile::LoadWorker *worker = application.loader()->load_worker();
        // Queued after the window's own connection: runs once the finish has ended.
        QObject::connect(
            worker, &zentile::LoadWorker::loaded, &loop,
            [&] {
                run.total_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
                loop.quit();
            },
            Qt::QueuedConnection);
        QObject::connect(
            worker, &zentile::LoadWorker::error, &loop,
            [&](const QString &e) {
                std::fprintf(stderr, "load failed: %s\n", e.toUtf8().constData());
                loop.quit();
            },
            Qt::QueuedConnection);
        // Emitted on the worker thread the moment it hands the analysers over.
        QObject::connect(
            worker, &zentile::LoadWorker::loaded, worker,
            [&] { run.worker_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6; }, Qt::DirectConnection);
        QObject::connect(
            worker, &zentile::LoadWorker::progress, &loop,
            [&](int p) {
                if (p >= 100)
                    in_worker = false;
            },
            Qt::QueuedConnection);
        loop.exec();
        ticker.stop();
        // the tick that ends the finish's stall comes after the loop quit: take it too
        run.stall_total_ms = std::max(run.stall_total_ms,
                                      static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - tick_ms);
        results.push_back(run);
        while (application.loader()->load_worker())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    std::vector<double> total, worker, stall_w, stall_t;
    for (const Run &r : results) {
        total.push_back(r.total_ms);
        worker.push_back(r.worker_ms);
        stall_w.push_back(r.stall_worker_ms);
        stall_t.push_back(r.stall_total_ms);
    }
    std::printf("file: %s (%lld bytes), %d runs, status: %s\n", file.toUtf8().constData(),
                static_cast<long long>(QFileInfo(file).size()), runs,
                window.findChild<QLabel *>(QStringLiteral("StatusLine"))->text().toUtf8().constData());
    std::printf("load time (start to end of finish): median %.1f ms\n", median(total));
    std::printf("worker time (start to hand-over):   median %.1f ms\n", median(worker));
    std::printf("longest event-loop stall while the worker ran: median %.1f ms, worst %.1f ms\n",
                median(stall_w), *std::max_element(stall_w.begin(), stall_w.end()));
    std::printf("longest event-loop stall over the whole load (finish included): median %.1f ms, "
                "worst %.1f ms\n",
                median(stall_t), *std::max_element(stall_t.begin(), stall_t.end()));
    return 0;
}
