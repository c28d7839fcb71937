#include "ui/common/off_thread.h"

namespace zentile {

void post_to_gui_thread(std::function<void()> fn)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

RenderHooks hooks_from_worker(const RenderHooks &gui)
{
    RenderHooks w;
    if (gui.status)
        w.status = [f = gui.status](const QString &s) { post_to_gui_thread([f, s] { f(s); }); };
    if (gui.progress)
        w.progress = [f = gui.progress](std::optional<int> p) { post_to_gui_thread([f, p] { f(p); }); };
    if (gui.log_debug)
        w.log_debug = [f = gui.log_debug](const QString &s) { post_to_gui_thread([f, s] { f(s); }); };
    return w;
}

} // namespace zentile
