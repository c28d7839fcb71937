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

    QSplitter *mask_splitter = nullptr;
    SourcePane *source_pane = nullptr;
    WorkspacePane *workspace = nullptr;
    TargetPane *target_pane = nullptr;
    ConstructionPane *construction = nullptr;

    // The workspace canvas as the source lists and groups see it.
    std::unique_ptr<LabelSelectionCanvas> canvas_link;
    // Canvas clicks and marquees into the source lists, and their highlights.
    PickingController *picking = nullptr;
    // A click on an ink row shows that ink's mask on the canvas.
    std::unique_ptr<InkPreview> ink_preview;
    // The shader group tree's operations (its update_group_preview signal asks for
    // the combined preview).
    ShaderGroupsController *groups = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
