#include "ui/mask_designer/mask_designer_page.h"

#include "ui/canvas/workspace_pane.h"
#include "ui/common/guarded.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/groups/target_pane.h"

#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace zentile {

MaskDesignerPage::MaskDesignerPage(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    mask_splitter = new QSplitter(Qt::Horizontal, this);
    mask_splitter->setHandleWidth(8);
    mask_splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: #222; margin: 0px 4px; }"));
    source_pane = new SourcePane(state, services);
    workspace = new WorkspacePane(state, services);
    target_pane = new TargetPane(state, services);
    construction = new ConstructionPane(state, services);
    mask_splitter->addWidget(source_pane);
    mask_splitter->addWidget(workspace);
    mask_splitter->addWidget(target_pane);
    mask_splitter->addWidget(construction);
    mask_splitter->setChildrenCollapsible(false);
    for (int i = 0; i < mask_splitter->count(); ++i)
        mask_splitter->setCollapsible(i, false);
    mask_splitter->setSizes({390, 800, 280, 280});
    layout->addWidget(mask_splitter);

    connect(workspace->btn_fullscreen, &QPushButton::toggled, this, [this](bool on) {
        guarded(_services, "toggle_fullscreen_mask", [this, on] { toggle_fullscreen_mask(on); });
    });
}

void MaskDesignerPage::toggle_fullscreen_mask(bool checked)
{
    for (QWidget *pane : {static_cast<QWidget *>(source_pane), static_cast<QWidget *>(target_pane),
                          static_cast<QWidget *>(construction)})
        pane->setVisible(!checked);
    workspace->btn_fullscreen->setText(checked ? QStringLiteral("🗗 Restaurer")
                                               : QStringLiteral("⛶ Fullscreen"));
}

} // namespace zentile
