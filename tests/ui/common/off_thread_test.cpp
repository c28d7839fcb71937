// Work run off the GUI thread while its event loop goes on: the result in place,
// the worker's reports delivered in order before it, failures rethrown.

#include "ui/common/off_thread.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace zentile {
namespace {

TEST(OffGuiThread, LoopRunsMeanwhileAndReportsArriveInOrderBeforeTheResult)
{
    QThread *const gui = QThread::currentThread();
    QStringList seen;
    std::vector<std::optional<int>> progress;
    RenderHooks on_gui;
    on_gui.status = [&](const QString &s) {
        EXPECT_EQ(QThread::currentThread(), gui);
        seen << s;
    };
    on_gui.progress = [&](std::optional<int> p) { progress.push_back(p); };
    const RenderHooks hooks = hooks_from_worker(on_gui);

    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    QThread *worker = nullptr;
    const int result = run_off_gui_thread([&] {
        worker = QThread::currentThread();
        for (int i = 0; i < 50; ++i) {
            hooks.say(QString::number(i));
            hooks.show_progress(i);
            QThread::msleep(1);
        }
        hooks.show_progress(std::nullopt);
        return 42;
    });
    timer.stop();
    EXPECT_EQ(result, 42);
    EXPECT_NE(worker, gui);
    EXPECT_GT(ticks, 5) << "the GUI thread's timers ran during the work";
    ASSERT_EQ(seen.size(), 50);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[i], QString::number(i));
    ASSERT_EQ(progress.size(), 51u);
    EXPECT_EQ(progress.back(), std::nullopt);
}

TEST(OffGuiThread, FailuresReachTheCallerAndVoidWorkRuns)
{
    EXPECT_THROW(run_off_gui_thread([]() -> int { throw std::runtime_error("render failed"); }),
                 std::runtime_error);
    int done = 0;
    run_off_gui_thread([&] { done = 1; });
    EXPECT_EQ(done, 1);
    // Called off the GUI thread it runs in place.
    std::thread::id ran_on;
    std::thread other([&] { run_off_gui_thread([&] { ran_on = std::this_thread::get_id(); }); });
    const std::thread::id other_id = other.get_id();
    other.join();
    EXPECT_EQ(ran_on, other_id);
}

} // namespace
} // namespace zentile
