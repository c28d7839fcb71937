#pragma once
// The "MASK DESIGNER" tab: the source pane, the workspace, the target product and
// shader groups, and the final mask construction, side by side in one splitter.

#include "ui/groups/group_preview.h"

#include <QWidget>

#include <memory>

class QSplitter;

namespace zentile {

class ConstructionPane;
class InkPreview;
class LabelSelectionCanvas;
class PickingController;
class ShaderGroupsController;
class ProjectState;
class Services;
class SourcePane;
class TargetPane;
class WorkspacePane;

class MaskDesignerPage : public QWidget, public GroupPreviewViews
{
    Q_OBJECT
public:
    MaskDesignerPage(ProjectState &state, Services &services, QWidget *parent = nullptr);
    ~MaskDesignerPage() override;

    // Panes 1, 3 and 4 hide while `checked`; the toggle's text follows.
    void toggle_fullscreen_mask(bool checked);

    // Where the combined preview goes (GroupPreviewViews).
    void show_group_preview(const QImage &image) override;
    void show_canvas_roi(const std::optional<NormRect> &roi) override;
    [[nodiscard]] QString product_selector_text() const override;

    [[nodiscard]] QSplitter *mask_splitter() const { return _mask_splitter; }
    [[nodiscard]] SourcePane *source_pane() const { return _source_pane; }
    [[nodiscard]] WorkspacePane *workspace() const { return _workspace; }
    [[nodiscard]] TargetPane *target_pane() const { return _target_pane; }
    [[nodiscard]] ConstructionPane *construction() const { return _construction; }

    // The workspace canvas as the source lists and groups see it.
    [[nodiscard]] LabelSelectionCanvas *canvas_link() const { return _canvas_link.get(); }
    // Canvas clicks and marquees into the source lists, and their highlights.
    [[nodiscard]] PickingController *picking() const { return _picking; }
    // A click on an ink row shows that ink's mask on the canvas.
    [[nodiscard]] InkPreview *ink_preview() const { return _ink_preview.get(); }
    // The shader group tree's operations (its update_group_preview signal asks for
    // the combined preview).
    [[nodiscard]] ShaderGroupsController *groups() const { return _groups; }

private:
    ProjectState &_state;
    Services &_services;
    QSplitter *_mask_splitter = nullptr;
    SourcePane *_source_pane = nullptr;
    WorkspacePane *_workspace = nullptr;
    TargetPane *_target_pane = nullptr;
    ConstructionPane *_construction = nullptr;
    std::unique_ptr<LabelSelectionCanvas> _canvas_link;
    PickingController *_picking = nullptr;
    std::unique_ptr<InkPreview> _ink_preview;
    ShaderGroupsController *_groups = nullptr;
};

} // namespace zentile
