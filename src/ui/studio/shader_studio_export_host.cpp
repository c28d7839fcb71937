#include "ui/studio/shader_studio_export_host.h"

#include "core/project/project_state.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/studio/standard_material_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace zentile {

Json ShaderStudioExportHost::live_layers()
{
    // The panel's store holds only the current product's edits (it is emptied on
    // every product entry); they are in the model already, written again here for
    // the keys the model holds.
    StudioLayerModel model = _studio.layers();
    for (const auto &[key, values] : _studio.material_panel()->get_all_data())
        if (model.has(key))
            model.apply_values(key, values);
    return model.saved_copy();
}

int ShaderStudioExportHost::current_asset_index() const
{
    return _studio.current_asset_index();
}

MeshData ShaderStudioExportHost::live_mesh() const
{
    if (const MeshArrays *shown = _studio.shown_mesh(); shown && !shown->points.empty())
        return MeshData::from(*shown);
    if (const MeshArrays *staging = _studio.staging_mesh())
        return MeshData::from(*staging);
    return {};
}

std::optional<NormRect> ShaderStudioExportHost::studio_roi() const
{
    return _studio.state().roi();
}

QString ShaderStudioExportHost::base_texture_path() const
{
    return _studio.base_texture_path();
}

QString ShaderStudioExportHost::project_folder() const
{
    return _studio.project_dir();
}

int ShaderStudioExportHost::export_resolution() const
{
    return _studio.res_combo()->currentText().toInt();
}

void ShaderStudioExportHost::set_export_enabled(bool enabled)
{
    _studio.btn_export_universal()->setEnabled(enabled);
}

void ShaderStudioExportHost::set_export_progress(std::optional<int> percent)
{
    if (!percent) {
        _studio.progress_bar()->hide();
        return;
    }
    _studio.progress_bar()->setRange(0, 100);
    _studio.progress_bar()->setValue(*percent);
    _studio.progress_bar()->show();
}

void ShaderStudioExportHost::set_studio_status(const QString &text)
{
    _studio.status_label()->setText(text);
}

} // namespace zentile
