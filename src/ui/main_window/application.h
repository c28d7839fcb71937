#pragma once
// The program's state without widgets: the project state, the services the panes
// use (the frame's status line and progress bar, dialogs, debug.log, processes) and
// the controllers between the panes, built once the frame has placed them.

#include <QObject>
#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;

namespace zentile {

class Dialogs;
class DocumentLoader;
class FrameLink;
class GroupPreview;
class MaskDesignerPage;
class MaskOnlyGeneration;
class ProductSelectors;
class ProjectRequests;
class ProjectState;
class ProjectTab;
class Services;
class SessionController;
class ShaderStudioWidget;
class StagingWidget;
class StudioExportActions;
class TabHandoff;

// The panes the controllers work between.
struct WindowPanes
{
    ProjectTab &project;
    MaskDesignerPage &mask_designer;
    StagingWidget &staging;
    ShaderStudioWidget &studio;
};

class Application : public QObject
{
    Q_OBJECT
public:
    explicit Application(QObject *parent = nullptr);
    ~Application() override;

    [[nodiscard]] ProjectState &state() { return *_state; }
    [[nodiscard]] Services &services() { return *_services; }
    // Modal dialogs go through this; tests install their own (null: no change).
    [[nodiscard]] Dialogs &dialogs() { return *_dialogs; }
    void set_dialogs(std::unique_ptr<Dialogs> dialogs);

    // The status line and progress bar the services write to (null: none).
    void set_status_widgets(QLabel *status, QProgressBar *progress);

    // Builds the controllers between the panes; each makes its own connections.
    // Called once, by the frame, after it placed the panes.
    void attach(const WindowPanes &panes, FrameLink &frame);
    // Ends the controllers (waiting for their workers) while the panes still exist.
    void detach();

    // The controllers, null before attach and after detach.
    [[nodiscard]] DocumentLoader *loader() const { return _loader.get(); }
    [[nodiscard]] TabHandoff *handoff() const { return _handoff.get(); }
    [[nodiscard]] ProductSelectors *selectors() const { return _selectors.get(); }
    [[nodiscard]] SessionController *sessions() const { return _sessions.get(); }
    [[nodiscard]] GroupPreview *group_preview() const { return _group_preview.get(); }
    [[nodiscard]] MaskOnlyGeneration *mask_only() const { return _mask_only.get(); }
    [[nodiscard]] StudioExportActions *studio_exports() const { return _studio_exports.get(); }

private:
    std::unique_ptr<Dialogs> _dialogs;
    std::unique_ptr<ProjectState> _state;
    std::unique_ptr<Services> _services;
    QPointer<QLabel> _status;
    QPointer<QProgressBar> _progress;

    // Declared in build order; detach ends them in reverse.
    std::unique_ptr<DocumentLoader> _loader;
    std::unique_ptr<TabHandoff> _handoff;
    std::unique_ptr<ProductSelectors> _selectors;
    std::unique_ptr<SessionController> _sessions;
    std::unique_ptr<ProjectRequests> _requests;
    std::unique_ptr<GroupPreview> _group_preview;
    std::unique_ptr<MaskOnlyGeneration> _mask_only;
    std::unique_ptr<StudioExportActions> _studio_exports;
};

} // namespace zentile
