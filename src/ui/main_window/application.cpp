#include "ui/main_window/application.h"

#include "core/project/project_state.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/common/dialogs.h"
#include "ui/groups/group_preview.h"
#include "ui/groups/mask_only_generation.h"
#include "ui/groups/target_pane.h"
#include "ui/main_window/window_services.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/mask_designer/product_selectors.h"
#include "ui/mask_designer/tab_handoff.h"
#include "ui/project/project_requests.h"
#include "ui/project/project_tab.h"
#include "ui/project/session_controller.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/studio/studio_export_actions.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zentile {

Application::Application(QObject *parent)
    : QObject(parent), _dialogs(std::make_unique<QtDialogs>()), _state(std::make_unique<ProjectState>()),
      _services(std::make_unique<WindowServices>([this] { return _status.data(); },
                                                 [this] { return _progress.data(); },
                                                 [this]() -> Dialogs & { return *_dialogs; }))
{}

Application::~Application()
{
    detach();
}

void Application::set_dialogs(std::unique_ptr<Dialogs> dialogs)
{
    if (dialogs)
        _dialogs = std::move(dialogs);
}

void Application::set_status_widgets(QLabel *status, QProgressBar *progress)
{
    _status = status;
    _progress = progress;
}

void Application::attach(const WindowPanes &panes, FrameLink &frame)
{
    ProjectState &state = *_state;
    Services &services = *_services;
    MaskDesignerPage &designer = panes.mask_designer;
    _loader = std::make_unique<DocumentLoader>(state, services, designer);
    _handoff = std::make_unique<TabHandoff>(state, services, panes.staging, panes.studio,
                                            *designer.target_pane()->group_list(), panes.project, *_loader,
                                            frame);
    _selectors = std::make_unique<ProductSelectors>(state, services, *designer.target_pane(),
                                                    *designer.workspace(), *designer.groups(), *_loader,
                                                    *_handoff);
    _sessions = std::make_unique<SessionController>(state, services, panes.project, *_loader, *_handoff,
                                                    panes.studio, frame);
    _requests = std::make_unique<ProjectRequests>(services, panes.project, *_loader, panes.staging,
                                                  panes.studio, frame);
    _group_preview = std::make_unique<GroupPreview>(state, services, designer.target_pane()->group_list(),
                                                    &panes.studio, &designer, &panes.staging, designer.groups(),
                                                    designer.workspace()->roi_bar());
    _mask_only = std::make_unique<MaskOnlyGeneration>(state, services, panes.project, panes.studio,
                                                      panes.staging, *_group_preview,
                                                      panes.studio.btn_generate_masks());
    _studio_exports = std::make_unique<StudioExportActions>(state, services, panes.studio);
}

void Application::detach()
{
    // the loader's and the export's workers are waited for by their owners
    _loader.reset();
    _studio_exports.reset();
    _mask_only.reset();
    _group_preview.reset();
    _requests.reset();
    _sessions.reset();
    _selectors.reset();
    _handoff.reset();
}

} // namespace zentile
