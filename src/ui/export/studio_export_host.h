#pragma once
// What the shader studio lends its universal export and DCC hand-off: the live
// layer model of the current product and the few widgets they drive. The studio
// implements it; tests give their own.

#include "core/geometry/mesh.h"
#include "core/raster/raster_rules.h"
#include "core/util/records.h"

#include <QString>

#include <optional>

namespace zentile {

class StudioExportHost
{
public:
    virtual ~StudioExportHost() = default;

    // The current product's layer entries (a map keyed by group name or
    // "__base__"), with the material panel's edits of that product recorded into
    // them first. An empty map when the studio holds no layers.
    [[nodiscard]] virtual Json live_layers() = 0;
    // The studio's current product index (-1: none).
    [[nodiscard]] virtual int current_asset_index() const = 0;
    // The mesh the studio viewer shows (or the staging viewport's when the viewer
    // has no points).
    [[nodiscard]] virtual MeshData live_mesh() const = 0;
    // The ROI and base texture given to the studio by its context.
    [[nodiscard]] virtual std::optional<NormRect> studio_roi() const = 0;
    [[nodiscard]] virtual QString base_texture_path() const = 0;
    // The project folder given by the context ("" when none).
    [[nodiscard]] virtual QString project_folder() const = 0;
    // The resolution combo's current value.
    [[nodiscard]] virtual int export_resolution() const = 0;
    // The studio viewer's UV mode.
    [[nodiscard]] virtual QString viewer_uv_mode() const { return QStringLiteral("Original"); }

    // The "🚀 EXPORT 3D ASSETS (UNIVERSAL)" button.
    virtual void set_export_enabled(bool enabled) = 0;
    // The studio's progress bar: a percent, or no value to hide it.
    virtual void set_export_progress(std::optional<int> percent) = 0;
    // The studio's own status label.
    virtual void set_studio_status(const QString &text) = 0;
};

} // namespace zentile
