#include "ui/common/off_thread.h"

#include <QEvent>
#include <QObject>

#include <deque>
#include <mutex>

namespace zentile {

namespace {

// Runs the posted functions on the GUI thread in posting order. They pass from the
// worker under our own lock; Qt's queue only carries the wake-up, whose event is
// never read.
class GuiThreadQueue : public QObject
{
public:
    void post(std::function<void()> fn)
    {
        bool wake = false;
        {
            const std::lock_guard lock(_mutex);
            wake = _queue.empty();
            _queue.push_back(std::move(fn));
        }
        if (wake)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

    bool event(QEvent *) override
    {
        for (;;) {
            std::deque<std::function<void()>> ready;
            {
                const std::lock_guard lock(_mutex);
                ready.swap(_queue);
            }
            if (ready.empty())
                return true;
            for (std::function<void()> &fn : ready)
                fn();
        }
    }

private:
    std::mutex _mutex;
    std::deque<std::function<void()>> _queue;
};

// Made on the GUI thread by hooks_from_worker before any worker posts.
GuiThreadQueue &gui_queue()
{
    static GuiThreadQueue *queue = [] {
        auto *q = new GuiThreadQueue;
        if (QCoreApplication *app = QCoreApplication::instance())
            q->moveToThread(app->thread());
        return q;
    }();
    return *queue;
}

} // namespace

void post_to_gui_thread(std::function<void()> fn)
{
    if (QCoreApplication::instance())
        gui_queue().post(std::move(fn));
}

RenderHooks hooks_from_worker(const RenderHooks &gui)
{
    (void)gui_queue();
    RenderHooks w;
    w.member_files_behind = gui.member_files_behind;
    if (gui.status)
        w.status = [f = gui.status](const QString &s) { post_to_gui_thread([f, s] { f(s); }); };
    if (gui.progress)
        w.progress = [f = gui.progress](std::optional<int> p) { post_to_gui_thread([f, p] { f(p); }); };
    if (gui.log_debug)
        w.log_debug = [f = gui.log_debug](const QString &s) { post_to_gui_thread([f, s] { f(s); }); };
    return w;
}

} // namespace zentile
