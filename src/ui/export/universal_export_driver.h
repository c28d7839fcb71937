#pragma once
// The studio's universal export: jobs built from the product records on the GUI
// thread, one ZTWorker running every product's export into a dated batch folder,
// progress and the result shown in the studio, the folder opened when done.

#include "core/export/export_adapter.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

namespace zentile {

class ProjectState;
class Services;
class StudioExportHost;
class ZTWorker;

// The export context of the studio's live state: its current product's layers, mesh,
// ROI, base texture and UV mode, at the resolution combo's value.
[[nodiscard]] StudioExportContext studio_export_context(StudioExportHost &host);

class UniversalExportDriver : public QObject
{
    Q_OBJECT
public:
    UniversalExportDriver(ProjectState &state, Services &services, StudioExportHost &host,
                          QObject *parent = nullptr);
    // Waits for a running export: the worker never outlives its driver.
    ~UniversalExportDriver() override;

    // The export button's handler: checks, then prepares and starts the run. Never
    // throws.
    void _on_export_clicked();
    // The preparation: output and batch folders, the current product's saved
    // materials, one job per product, the worker started. True when it started.
    // Throws on a failure (the click reports it).
    bool _do_export();

    [[nodiscard]] bool running() const { return _running; }
    // The batch folder of the last started run.
    [[nodiscard]] const QString &batch_dir() const { return _batch_dir; }
    // The local time the batch folder is named by (tests set a fixed one).
    void set_clock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

signals:
    // After the done or error slot: the batch folder and whether the run succeeded
    // with its batch file written.
    void export_finished(const QString &batch_dir, bool complete);

private:
    void _on_export_progress(const QString &message, int percent);
    void _on_export_done(const QVariant &result, const QString &batch_dir);
    void _on_export_error(const QString &message);

    ProjectState &_state;
    Services &_services;
    StudioExportHost &_host;
    std::unique_ptr<ZTWorker> _worker;
    QString _batch_dir;
    bool _running = false;
    bool _preparing = false;
    std::function<QDateTime()> _clock = [] { return QDateTime::currentDateTime(); };
};

} // namespace zentile
