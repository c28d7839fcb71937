#pragma once
// The studio as the host of the universal export and the DCC hand-off: its live
// layers, mesh, context and the widgets they drive. GUI thread.

#include "ui/export/studio_export_host.h"

namespace zentile {

class ShaderStudioWidget;

class ShaderStudioExportHost : public StudioExportHost
{
public:
    // Borrows the studio for the host's life.
    explicit ShaderStudioExportHost(ShaderStudioWidget &studio) : _studio(studio) {}

    Json live_layers() override;
    int current_asset_index() const override;
    MeshData live_mesh() const override;
    std::optional<NormRect> studio_roi() const override;
    QString base_texture_path() const override;
    QString project_folder() const override;
    int export_resolution() const override;
    void set_export_enabled(bool enabled) override;
    void set_export_progress(std::optional<int> percent) override;
    void set_studio_status(const QString &text) override;

private:
    ShaderStudioWidget &_studio;
};

} // namespace zentile
