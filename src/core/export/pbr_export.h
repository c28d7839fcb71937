#pragma once
// The per-product export: one folder with the base texture cut out by the material
// masks, one mask texture per layer, the label and extra geometry, USD files, the
// MaterialX document and the JSON recipe.

#include "core/geometry/mesh_data.h"
#include "core/raster/group_mask.h"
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

// What the export needs of the open document. Every call renders into files or
// off-screen images; implementations take the document's own lock.
class ExportDocument
{
public:
    virtual ~ExportDocument() = default;
    // Page 0 in display space, in points.
    [[nodiscard]] virtual PageSize page_size() = 0;
    // The base texture (page with the cut lines hidden, ROI crop, widening) as an
    // RGBA PNG at output_path. Throws on failure.
    virtual void export_base_texture(const std::optional<NormRect> &roi, int res,
                                     const QString &output_path, const QString &projection_type) = 0;
    // Page 0 at dpi in RGB with alpha (transparent where the page is empty), the cut
    // lines hidden, as a PNG at output_path. Throws on failure.
    virtual void render_page_rgba(int dpi, const QString &output_path) = 0;
    // Member masks as PNG files. False (nothing written) or a throw on failure.
    virtual bool export_elements_batch_mask(const QStringList &ids, const QString &output_path, int dpi) = 0;
    virtual bool export_color_mask(const QString &color_key, const QString &output_path, int dpi) = 0;
    virtual void export_layer_mask(const Json &layer_id, const QString &output_path, int dpi) = 0;
    // Page 0 at dpi in RGB without alpha, as it shows (cut lines included). Throws on
    // failure; documents that cannot render a page throw zentile::Error.
    [[nodiscard]] virtual QImage render_page_rgb(int dpi);
    // The member masks of export_elements_batch_mask / export_color_mask as images,
    // without a file (RGB for the batch, RGBA for an ink); a null image where those
    // write nothing (an empty list, no such ink). Throw on failure; documents that
    // cannot render them throw zentile::Error.
    [[nodiscard]] virtual QImage render_elements_batch(const QStringList &ids, int dpi);
    [[nodiscard]] virtual QImage render_color_mask(const QString &color_key, int dpi);
    // The same drawn over the box of what they draw (whole_image gives the images
    // above); by default the whole images.
    [[nodiscard]] virtual PlacedImage render_elements_batch_part(const QStringList &ids, int dpi);
    [[nodiscard]] virtual PlacedImage render_color_mask_part(const QString &color_key, int dpi);
    // The layer mask of export_layer_mask, in grey with alpha, as an image without a
    // file. Throws on failure; documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_layer_mask(const Json &layer_id, int dpi);
    // The layer mask export_layer_mask would write to output_path (grey or RGB as that
    // path asks, with alpha), as an image; nothing is written. Throws on failure;
    // documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_layer_mask_of(const Json &layer_id, const QString &output_path, int dpi)
    {
        (void)layer_id;
        (void)output_path;
        (void)dpi;
        throw Error("this document cannot render layer masks");
    }
    // True when the image renderers (render_elements_batch, render_color_mask,
    // render_layer_mask, render_base_texture, render_page_rgba_image) are implemented
    // and may run on several threads at once; the export then keeps its renders in
    // memory. Otherwise it goes through the file renderers.
    [[nodiscard]] virtual bool renders_images() const { return false; }
    // The base texture of export_base_texture as an image: RGB when nothing in it is
    // transparent, else RGBA. Throws on failure; documents that cannot render it
    // throw zentile::Error.
    [[nodiscard]] virtual QImage render_base_texture(const std::optional<NormRect> &roi, int res,
                                                     const QString &projection_type);
    // The page of render_page_rgba(dpi, path) as an RGBA image. Throws on failure;
    // documents that cannot render it throw zentile::Error.
    [[nodiscard]] virtual QImage render_page_rgba_image(int dpi);
};

// The inputs of one product besides the document and its layers; defaults as the
// batch driver leaves them.
struct PbrExportOptions
{
    std::optional<NormRect> roi_rect_data;
    int res_val = 2048;
    MeshData mesh_data;
    QString output_dir;                     // used only without scene_dir_override
    Json base_material;                     // null: metallic 0.0, roughness 0.9, (200, 200, 200)
    ProgressCallback status_callback;       // may be empty
    QString projection_type = QStringLiteral("Planar");
    Json projection_params;                 // null or {} for none
    QString uv_source_mode = QStringLiteral("Original");
    QString obj_source_path;                // empty for none
    QString dcc_target = QStringLiteral("blender");
    QString scene_dir_override;             // empty for none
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
QString export_pbr_scene_v2(AIExtractor &extractor, ColorExtractor &color_extractor,
                            Json &layers_data, const PbrExportOptions &options);

// The percent of layer i of n: 20 + int(i / max(1, n) * 50), in doubles.
[[nodiscard]] int layer_progress_percent(int i, int n);

// "<size // 1024> KB" of a file, or "?" when its size cannot be read.
[[nodiscard]] QString file_size_text(const QString &path);

} // namespace zentile
