#pragma once
// The "MASK DESIGNER" tab: the source pane, the workspace, the target product and
// shader groups, and the final mask construction, side by side in one splitter.

#include <QWidget>

class QSplitter;

namespace zentile {

class ConstructionPane;
class ProjectState;
class Services;
class SourcePane;
class TargetPane;
class WorkspacePane;

class MaskDesignerPage : public QWidget
{
    Q_OBJECT
public:
    MaskDesignerPage(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // Panes 1, 3 and 4 hide while `checked`; the toggle's text follows.
    void toggle_fullscreen_mask(bool checked);

    QSplitter *mask_splitter = nullptr;
    SourcePane *source_pane = nullptr;
    WorkspacePane *workspace = nullptr;
    TargetPane *target_pane = nullptr;
    ConstructionPane *construction = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
