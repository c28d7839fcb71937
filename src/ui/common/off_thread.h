#pragma once
// Long renders of the GUI thread's steps run on a worker thread while the GUI
// thread keeps its event loop going (repaints, timers and queued work, no user
// input, as the steps' own pumping allowed): the caller still gets the result in
// its place, so the step keeps its order and texts, and the event loop is never
// held for the length of the render.

#include "core/masks/group_previews.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zentile {

// Runs fn on the GUI thread later, in posting order. hooks_from_worker (on the GUI
// thread) must have been called before a worker posts.
void post_to_gui_thread(std::function<void()> fn);

// Hooks for a worker thread: each call of status, progress and log_debug is carried
// to the GUI thread in order; pumping is left out (the GUI thread's loop runs).
[[nodiscard]] RenderHooks hooks_from_worker(const RenderHooks &gui);

// Runs work() on a worker thread and returns its result (or rethrows its failure)
// once it has ended and every post it made has run. work must touch no widget and
// nothing the GUI thread changes meanwhile: it takes copies or shared ownership.
// Called off the GUI thread it simply runs work.
template <class Work>
auto run_off_gui_thread(Work &&work) -> std::invoke_result_t<Work &>
{
    using Result = std::invoke_result_t<Work &>;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    // finished arrives after the posts the work made, so they have run when it quits
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    watcher.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<Result>)
        return std::move(*result);
}

} // namespace zentile
