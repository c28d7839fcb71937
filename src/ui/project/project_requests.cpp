#include "ui/project/project_requests.h"

#include "ui/common/guarded.h"
#include "ui/common/pane_links.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/project/project_tab.h"

#include <QTabWidget>

namespace zentile {

ProjectRequests::ProjectRequests(Services &services, ProjectTab &project_tab, DocumentLoader &loader,
                                 ModelView &staging, ModelView &studio, FrameLink &frame, QObject *parent)
    : QObject(parent), _services(services), _loader(loader), _staging(staging), _studio(studio), _frame(frame)
{
    connect(&project_tab, &ProjectTab::load_requested, this, [this](const QString &pdf) {
        guarded(_services, "load_pdf", [this, &pdf] { _loader.load_pdf(pdf); });
    });
    connect(&project_tab, &ProjectTab::project_started, this, [this] { _loader.mark_project_start(); });
    connect(&project_tab, &ProjectTab::resume_requested, this,
            [this] { _frame.tab_widget().setCurrentIndex(TAB_MASK_DESIGNER); });
    connect(&project_tab, &ProjectTab::model_chosen, this,
            [this](const QString &obj, const QStringList &groups) {
                guarded(_services, "model_chosen", [&] {
                    _staging.show_model(obj, groups);
                    _studio.show_model(obj, groups);
                });
            });
    // (the product selectors, built before, switch to product 0 first)
    connect(&_loader, &DocumentLoader::load_finished, this, [this](bool from_start) {
        if (from_start)
            _frame.tab_widget().setCurrentIndex(TAB_MASK_DESIGNER);
    });
}

} // namespace zentile
