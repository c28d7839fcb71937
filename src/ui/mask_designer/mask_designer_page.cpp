#include "ui/mask_designer/mask_designer_page.h"

#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/roi_bar.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/common/guarded.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/ink_preview.h"
#include "ui/elements/label_selection_canvas.h"
#include "ui/elements/picking_controller.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/groups/target_pane.h"

#include <QComboBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace zentile {

MaskDesignerPage::MaskDesignerPage(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    _mask_splitter = new QSplitter(Qt::Horizontal, this);
    _mask_splitter->setHandleWidth(8);
    _mask_splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: #222; margin: 0px 4px; }"));
    _source_pane = new SourcePane(state, services);
    _workspace = new WorkspacePane(state, services);
    _target_pane = new TargetPane(state, services);
    _construction = new ConstructionPane(state, services);
    // an ROI edit goes to the group selected in the tree
    _workspace->roi_bar()->set_group_tree(_target_pane->group_list());
    _mask_splitter->addWidget(_source_pane);
    _mask_splitter->addWidget(_workspace);
    _mask_splitter->addWidget(_target_pane);
    _mask_splitter->addWidget(_construction);
    _mask_splitter->setChildrenCollapsible(false);
    for (int i = 0; i < _mask_splitter->count(); ++i)
        _mask_splitter->setCollapsible(i, false);
    _mask_splitter->setSizes({390, 800, 280, 280});
    // the panes keep their widths and scroll sideways when the window is narrower
    auto *panes_scroll = new QScrollArea(this);
    panes_scroll->setObjectName(QStringLiteral("mask_panes_scroll"));
    panes_scroll->setFrameShape(QFrame::NoFrame);
    panes_scroll->setWidgetResizable(true);
    panes_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panes_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    panes_scroll->setWidget(_mask_splitter);
    layout->addWidget(panes_scroll);

    connect(_workspace->btn_fullscreen(), &QPushButton::toggled, this, [this](bool on) {
        guarded(_services, "toggle_fullscreen_mask", [this, on] { toggle_fullscreen_mask(on); });
    });

    InteractiveLabel *canvas = _workspace->preview_label();
    _canvas_link = std::make_unique<LabelSelectionCanvas>(*canvas);
    _picking = new PickingController(state, services, *_source_pane->element_tree(),
                                     *_source_pane->color_list(), *_source_pane->source_tabs(), *_canvas_link,
                                     this);
    connect(canvas, &InteractiveLabel::clicked_at, _picking,
            [this](double nx, double ny, bool ctrl, bool shift) {
                guarded(_services, "on_preview_clicked",
                        [&] { _picking->on_preview_clicked(nx, ny, ctrl, shift); });
            });
    connect(canvas, &InteractiveLabel::selection_rect_changed, _picking,
            [this](double x1, double y1, double x2, double y2, bool ctrl, bool shift) {
                guarded(_services, "on_marquee_select",
                        [&] { _picking->on_marquee_select(x1, y1, x2, y2, ctrl, shift); });
            });
    _ink_preview = std::make_unique<InkPreview>(services, *_canvas_link,
                                                [&state] { return state.colors().get(); });
    connect(_source_pane->color_list(), &QListWidget::itemClicked, this, [this](QListWidgetItem *row) {
        guarded(_services, "on_color_selected", [&] { _ink_preview->on_color_selected(row); });
    });

    _groups = new ShaderGroupsController(state, services, *_target_pane->group_list(),
                                         *_source_pane->element_tree(), *_source_pane->color_list(),
                                         *_canvas_link, this);
    Services *svc = &services;
    ShaderGroupsController *ctl = _groups;
    const auto button = [svc, ctl](QPushButton *b, const char *where, void (ShaderGroupsController::*op)()) {
        connect(b, &QPushButton::clicked, ctl,
                [svc, ctl, where, op] { guarded(*svc, where, [ctl, op] { (ctl->*op)(); }); });
    };
    button(_target_pane->btn_new_group(), "add_shader_group", &ShaderGroupsController::add_shader_group);
    button(_target_pane->btn_rename_group(), "rename_shader_group",
           &ShaderGroupsController::rename_shader_group);
    button(_target_pane->btn_delete_group(), "delete_shader_group",
           &ShaderGroupsController::delete_shader_group);
    button(_target_pane->btn_add_to_group(), "add_selection_to_group",
           &ShaderGroupsController::add_selection_to_group);
}

MaskDesignerPage::~MaskDesignerPage()
{
    // the controllers hold the canvas link; they go first
    delete _groups;
    delete _picking;
}

void MaskDesignerPage::toggle_fullscreen_mask(bool checked)
{
    for (QWidget *pane : {static_cast<QWidget *>(_source_pane), static_cast<QWidget *>(_target_pane),
                          static_cast<QWidget *>(_construction)})
        pane->setVisible(!checked);
    _workspace->btn_fullscreen()->setText(checked ? QStringLiteral("🗗 Restaurer")
                                                  : QStringLiteral("⛶ Fullscreen"));
}

void MaskDesignerPage::show_group_preview(const QImage &image)
{
    _construction->show_preview(image);
}

void MaskDesignerPage::show_canvas_roi(const std::optional<NormRect> &roi)
{
    _workspace->preview_label()->set_roi_rect(
        roi ? std::optional<QRectF>(QRectF(roi->x, roi->y, roi->w, roi->h)) : std::nullopt);
}

QString MaskDesignerPage::product_selector_text() const
{
    return _target_pane->active_asset_combo()->currentText();
}

} // namespace zentile
