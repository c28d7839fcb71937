#pragma once
// What a tab or pane may ask of the window it sits in: the status line, the
// progress bar, modal dialogs, debug.log, and the outside world (folder opener,
// process launcher). Panes take a reference to it, never the window; tests give
// their own.

#include <QString>
#include <QStringList>

#include <optional>

namespace zentile {

class Dialogs;

class Services
{
public:
    virtual ~Services() = default;

    // The main window's one-line status text; each call replaces the last.
    virtual void set_status(const QString &text) = 0;
    [[nodiscard]] virtual QString status() const = 0;
    // The bottom progress bar: a percent 0..100, kBusy for a busy bar without a
    // value, or no value to hide it.
    static constexpr int kBusy = -1;
    virtual void set_progress(std::optional<int> percent) = 0;
    // Modal dialogs (file choosers, text prompts, message boxes).
    [[nodiscard]] virtual Dialogs &dialogs() = 0;
    // Appends a dated line to debug.log; never throws.
    virtual void log_debug(const QString &msg) = 0;
    // Opens a folder in the system's file browser; false when it could not.
    virtual bool open_folder(const QString &path) = 0;
    // Starts a program detached with an argument list (never a shell string);
    // false when it could not be started.
    virtual bool start_process(const QString &program, const QStringList &arguments,
                               const QString &working_dir = {}) = 0;
};

} // namespace zentile
