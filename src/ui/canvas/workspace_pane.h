#pragma once
// The mask designer's centre pane: the title row with the fullscreen toggle, the
// shape toolbar, the workspace canvas and the ROI bar with its background swatches.

#include <QWidget>

class QPushButton;

namespace zentile {

class InteractiveLabel;
class ProjectState;
class RoiBar;
class Services;
class ShapeCommands;
class ShapeToolbar;

class WorkspacePane : public QWidget
{
    Q_OBJECT
public:
    WorkspacePane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // A product switch: ROI mode left, shapes deselected, a polygon ended, the select
    // tool taken ("⊹ Select" checked) and the undo history of the product left dropped.
    void reset_for_product_switch();
    // Moves the canvas's selected shapes by (dx, dy) with one undo snapshot; nothing
    // happens when none is selected.
    void nudge_selected_shapes(double dx, double dy);
    // The canvas's last undo snapshot back.
    void undo();

    QPushButton *btn_fullscreen = nullptr;
    ShapeToolbar *shape_toolbar = nullptr;
    InteractiveLabel *preview_label = nullptr;
    QPushButton *btn_roi_mode = nullptr;
    QPushButton *btn_multi_roi = nullptr;
    QPushButton *btn_save_roi = nullptr;
    QPushButton *btn_load_roi = nullptr;
    QPushButton *btn_reset_roi = nullptr;
    // The ROI bar's handlers (named ROIs, the ROI into the state and the selected group).
    RoiBar *roi_bar = nullptr;
    // The shape toolbar's handlers on the canvas.
    ShapeCommands *shape_commands = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
