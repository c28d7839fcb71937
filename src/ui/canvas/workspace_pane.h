#pragma once
// The mask designer's centre pane: the title row with the fullscreen toggle, the
// shape toolbar, the workspace canvas and the ROI bar with its background swatches.

#include <QWidget>

class QPushButton;

namespace zentile {

class InteractiveLabel;
class ProjectState;
class Services;

class WorkspacePane : public QWidget
{
    Q_OBJECT
public:
    WorkspacePane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    QPushButton *btn_fullscreen = nullptr;
    QWidget *shape_toolbar = nullptr;  // the shape toolbar's container
    InteractiveLabel *preview_label = nullptr;
    QPushButton *btn_roi_mode = nullptr;
    QPushButton *btn_multi_roi = nullptr;
    QPushButton *btn_save_roi = nullptr;
    QPushButton *btn_load_roi = nullptr;
    QPushButton *btn_reset_roi = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
