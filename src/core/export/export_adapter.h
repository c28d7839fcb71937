#pragma once
// From product records to export inputs: the studio's layer entries become export
// layers and a base material, a product record becomes the options of one
// per-product export. The universal export, mask-only textures and tests all build
// their exports through these.

#include "core/export/pbr_export.h"
#include "core/geometry/mesh.h"
#include "core/raster/raster_rules.h"
#include "core/util/records.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace zentile {

// The key of the base entry in a layer model.
inline constexpr const char *kBaseLayerKey = "__base__";

// A studio colour as [r, g, b] integers: an array of at least three numbers gives
// its first three truncated toward zero, a map with numeric r, g, b its components;
// anything else gives the fallback.
[[nodiscard]] Json diffuse_rgb(const Json &diffuse, std::array<int, 3> fallback);

// One export layer from a layer entry: name, mask_path (null when absent or empty),
// metallic (0.0), roughness (0.2), opacity (1.0), diffuse_rgb ((200, 200, 200)) and
// group (an empty map when the entry has none).
[[nodiscard]] Json export_layer_record(const QString &key, const Json &entry);

// The base material from the base entry (null or a non-map counts as empty):
// metallic (0.0), roughness (0.2), diffuse_rgb ((40, 40, 40)).
[[nodiscard]] Json base_material_record(const Json &base_entry);

// A layer model (key -> entry) with every colour that is a colour as an [r, g, b]
// triple, as product records keep it under "shader_materials".
[[nodiscard]] Json materials_with_triples(const Json &layers);

// The materials of a product the studio does not show: a copy of its
// "shader_materials", completed for each of its shader groups in order (a missing
// key gets the default entry, an existing one gets the group) and given a base
// entry when it has none (mask base_texture_path, (40, 40, 40)). Entries for keys
// that are no longer groups stay.
[[nodiscard]] Json saved_product_materials(const Record &product, const QString &base_texture_path);

// The export layers of a layer model: every entry in map order except the base and
// those whose "enabled" is false.
[[nodiscard]] Json export_layers(const Json &materials);

// What the studio lends the export of its current product, and its defaults for
// every other one.
struct StudioExportContext
{
    // The current product's live layer model (key -> entry), and its index (-1: none).
    Json live_layers = Json::object();
    int current_index = -1;
    // The studio viewer's mesh (or the staging viewport's), for the current product.
    MeshData live_mesh;
    std::optional<NormRect> studio_roi;
    QString base_texture_path;
    QString studio_uv_mode = QStringLiteral("Original");
    int resolution = 2048;
    QString dcc_target = QStringLiteral("Universal");
};

// One product's export: its name, its export layers and the options of
// export_pbr_scene_v2 (everything but the progress callback and multi-ROIs, which
// the run sets).
struct ProductExport
{
    QString asset_name;
    QString folder_name; // the product folder's name inside the batch folder
    Json layers_for_export = Json::array();
    PbrExportOptions options;
};

// The export of product `index`: the live layers when it is the current product,
// else its saved materials; the ROI of its "roi" key when present (also when null),
// else the studio's; its mesh cache when that has points; projection, UV mode,
// model path and group selection from the record. The product folder is
// folder_name inside batch_dir.
[[nodiscard]] ProductExport product_export(const Record &product, int index, const StudioExportContext &ctx,
                                           const QString &batch_dir, const QString &folder_name);

// The product folder names of a run: the export-safe form of each export name, with
// "_2", "_3", ... added where an earlier product already took it (compared without
// case, as on file systems that ignore it).
[[nodiscard]] QStringList unique_export_folders(const QStringList &export_names);

// Every product's export in list order (index i: product_export with its unique
// folder).
[[nodiscard]] std::vector<ProductExport> build_product_exports(const RecordList &products,
                                                               const StudioExportContext &ctx,
                                                               const QString &batch_dir);

} // namespace zentile
