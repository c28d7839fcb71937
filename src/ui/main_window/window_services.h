#pragma once
// The window's side of Services: its status line and progress bar, its dialogs,
// debug.log, and the system's folder opener and process launcher.

#include "ui/common/services.h"

#include <functional>

class QLabel;
class QProgressBar;

namespace zentile {

class WindowServices : public Services
{
public:
    // status and progress may be null until the frame has built them.
    WindowServices(std::function<QLabel *()> status, std::function<QProgressBar *()> progress,
                   std::function<Dialogs &()> dialogs);

    void set_status(const QString &text) override;
    [[nodiscard]] QString status() const override;
    void set_progress(std::optional<int> percent) override;
    [[nodiscard]] Dialogs &dialogs() override;
    void log_debug(const QString &msg) override;
    bool open_folder(const QString &path) override;
    bool start_process(const QString &program, const QStringList &arguments,
                       const QString &working_dir = {}) override;

private:
    std::function<QLabel *()> _status;
    std::function<QProgressBar *()> _progress;
    std::function<Dialogs &()> _dialogs;
};

} // namespace zentile
