#include "ui/main_window/window_services.h"

#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/main_window/debug_log.h"

#include <QDesktopServices>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QUrl>

#include <chrono>
#include <exception>
#include <utility>

namespace zentile {

WindowServices::WindowServices(std::function<QLabel *()> status, std::function<QProgressBar *()> progress,
                               std::function<Dialogs &()> dialogs)
    : _status(std::move(status)), _progress(std::move(progress)), _dialogs(std::move(dialogs))
{}

void WindowServices::set_status(const QString &text)
{
    if (QLabel *label = _status())
        label->setText(text);
}

QString WindowServices::status() const
{
    const QLabel *label = _status();
    return label ? label->text() : QString();
}

void WindowServices::set_progress(std::optional<int> percent)
{
    QProgressBar *bar = _progress();
    if (!bar)
        return;
    if (!percent) {
        bar->hide();
        return;
    }
    // QProgressBar repaints at once on a new value, which in a window with OpenGL
    // views composes the whole window: the change waits for the next repaint instead.
    bar->setUpdatesEnabled(false);
    if (*percent == kBusy) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 100);
        bar->setValue(*percent);
    }
    bar->setUpdatesEnabled(true);
    bar->show();
}

Dialogs &WindowServices::dialogs()
{
    return _dialogs();
}

void WindowServices::log_debug(const QString &msg)
{
    try {
        append_debug_log(debug_log_path(), std::chrono::system_clock::now(), u8(msg));
    } catch (const std::exception &e) {
        log_line({}, std::string("Logging failed: ") + e.what());
    }
}

bool WindowServices::open_folder(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool WindowServices::start_process(const QString &program, const QStringList &arguments,
                                   const QString &working_dir)
{
    return QProcess::startDetached(program, arguments, working_dir);
}

} // namespace zentile
