#include "ui/studio/studio_export_actions.h"

#include "ui/common/guarded.h"
#include "ui/export/dcc_handoff.h"
#include "ui/export/universal_export_driver.h"
#include "ui/studio/shader_studio_export_host.h"
#include "ui/studio/shader_studio_widget.h"

namespace zentile {

StudioExportActions::StudioExportActions(ProjectState &state, Services &services, ShaderStudioWidget &studio,
                                         QObject *parent)
    : QObject(parent), _services(services), _host(std::make_unique<ShaderStudioExportHost>(studio)),
      _export_driver(std::make_unique<UniversalExportDriver>(state, services, *_host)),
      _dcc(std::make_unique<DccHandoff>(state, services, *_host))
{
    connect(&studio, &ShaderStudioWidget::universal_export_requested, this, [this] {
        guarded(_services, "_on_export_clicked", [this] { _export_driver->_on_export_clicked(); });
    });
    connect(&studio, &ShaderStudioWidget::send_dcc_requested, this, [this](const QString &key) {
        guarded(_services, "_on_send_dcc", [this, &key] { _dcc->_on_send_dcc(key); });
    });
}

// members go in reverse order: the hand-off and the driver before the host
StudioExportActions::~StudioExportActions() = default;

} // namespace zentile
