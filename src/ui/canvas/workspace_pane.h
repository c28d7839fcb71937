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

    [[nodiscard]] QPushButton *btn_fullscreen() const { return _btn_fullscreen; }
    [[nodiscard]] ShapeToolbar *shape_toolbar() const { return _shape_toolbar; }
    [[nodiscard]] InteractiveLabel *preview_label() const { return _preview_label; }
    [[nodiscard]] QPushButton *btn_roi_mode() const { return _btn_roi_mode; }
    [[nodiscard]] QPushButton *btn_multi_roi() const { return _btn_multi_roi; }
    [[nodiscard]] QPushButton *btn_save_roi() const { return _btn_save_roi; }
    [[nodiscard]] QPushButton *btn_load_roi() const { return _btn_load_roi; }
    [[nodiscard]] QPushButton *btn_reset_roi() const { return _btn_reset_roi; }
    // The ROI bar's handlers (named ROIs, the ROI into the state and the selected group).
    [[nodiscard]] RoiBar *roi_bar() const { return _roi_bar; }
    // The shape toolbar's handlers on the canvas.
    [[nodiscard]] ShapeCommands *shape_commands() const { return _shape_commands; }

private:
    ProjectState &_state;
    Services &_services;
    QPushButton *_btn_fullscreen = nullptr;
    ShapeToolbar *_shape_toolbar = nullptr;
    InteractiveLabel *_preview_label = nullptr;
    QPushButton *_btn_roi_mode = nullptr;
    QPushButton *_btn_multi_roi = nullptr;
    QPushButton *_btn_save_roi = nullptr;
    QPushButton *_btn_load_roi = nullptr;
    QPushButton *_btn_reset_roi = nullptr;
    RoiBar *_roi_bar = nullptr;
    ShapeCommands *_shape_commands = nullptr;
};

} // namespace zentile
