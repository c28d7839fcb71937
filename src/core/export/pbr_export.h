#pragma once
// The per-product export: one folder with the base texture cut out by the material
// masks, one mask texture per layer, the label and extra geometry, USD files, the
// MaterialX document and the JSON recipe.

#include "core/geometry/mesh.h"
#include "core/masks/mask_document.h"
#include "core/raster/raster_rules.h"
#include "core/util/error.h"
#include "core/util/json_writer.h"
#include "core/util/zt_worker.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentile {

class AIExtractor;
class ColorExtractor;

// The inputs of one product besides the document and its layers; defaults as the
// batch driver leaves them.
struct PbrExportOptions
{
    std::optional<NormRect> roi_rect_data;
    int res_val = 2048;
    MeshData mesh_data;
    QString output_dir;               // used only without scene_dir_override
    Json base_material;               // null: metallic 0.0, roughness 0.9, (200, 200, 200)
    ProgressCallback status_callback; // may be empty
    QString projection_type = QStringLiteral("Planar");
    Json projection_params; // null or {} for none
    QString uv_source_mode = QStringLiteral("Original");
    QString obj_source_path; // empty for none
    QString dcc_target = QStringLiteral("blender");
    QString scene_dir_override; // empty for none
    QString asset_name;
    std::optional<QStringList> selected_groups;
    std::vector<NormRect> multi_rois;
};

// Exports one product and returns its scene folder. layers_data is a list of export
// layers (`name`, `group`, `mask_path`, `opacity`, material values); each gets
// `mask_path` and `_tex_name` set in place. Progress goes to status_callback
// (percent -1 for a message alone) and to the console under "[PBR_v2]". A failed
// member mask is reported and skipped; any other failure throws (zentile::Error or
// the document's error) and leaves what was written so far. Runs on any thread;
// the document may be used by another thread meanwhile.
QString export_pbr_scene_v2(ExportDocument &document, Json &layers_data, const PbrExportOptions &options);

// The same on the open document's analysers.
QString export_pbr_scene_v2(AIExtractor &extractor, ColorExtractor &color_extractor, Json &layers_data,
                            const PbrExportOptions &options);

// The percent of layer i of n: 20 + int(i / max(1, n) * 50), in doubles.
[[nodiscard]] int layer_progress_percent(int i, int n);

// "<size // 1024> KB" of a file, or "?" when its size cannot be read.
[[nodiscard]] QString file_size_text(const QString &path);

} // namespace zentile
