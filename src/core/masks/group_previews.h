#pragma once
// The two on-screen group renderings: the combined preview of one shader group and
// the staging texture of a product. Both compose member masks (rendered into
// Zentile_Preview) through the group-mask compositing of core/raster with their own
// canvas, order and crop; members with alpha enter by coverage. GUI thread (they
// pump events through their hooks).

#include "core/raster/raster_rules.h"
#include "core/util/json_writer.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zentile {

class ExportDocument;

// How a long rendering on the GUI thread reports. Every hook may be empty.
struct RenderHooks
{
    std::function<void(const QString &)> status;
    std::function<void(std::optional<int>)> progress; // no value: hidden
    std::function<void(const QString &)> log_debug;
    std::function<void()> pump_events;
    // The member files may still be being written when the rendering returns (on the
    // document's member cache threads); otherwise it waits for them.
    bool member_files_behind = false;

    void say(const QString &text) const;
    void log(const QString &text) const;
    void show_progress(std::optional<int> percent) const;
    void pump() const;
};

// A ROI stored in a record under `key` as [x, y, w, h]; no value when absent or
// malformed.
[[nodiscard]] std::optional<NormRect> record_norm_rect(const Json &record, const char *key);

// The combined preview's canvas: 2048 x int(2048 / page aspect).
[[nodiscard]] QSize combined_preview_canvas(PageSize page);
// The staging texture's canvas: 1024 x int(1024 / page aspect).
[[nodiscard]] QSize staging_texture_canvas(PageSize page);

// The crop of the two renderings: the multi-ROI square (fill 0) when there are
// rectangles, else the ROI's box clipped to the image when its sides are above 0,
// else the image unchanged.
[[nodiscard]] QImage crop_preview(const QImage &img, const CropSpec &crop);

struct CombinedPreview
{
    QImage image;    // grey, after the crop
    int members = 0; // members that rendered and were composed
};

// The combined preview of `group` (a group record with "name" and "layers"): members
// at the preview resolution into Zentile_Preview, in the order batch, inks, layers,
// shapes (feathered; "subtract" by multiply), fitted onto the black canvas, then the
// crop. A group without entries gives the black canvas uncropped. Member render
// errors are logged and the member left out. Throws zentile::Error only when the
// preview folder cannot be used.
[[nodiscard]] CombinedPreview render_combined_preview(ExportDocument &doc, const Json &group,
                                                      const QString &row_label, const CropSpec &crop,
                                                      const RenderHooks &hooks);

// "Zentile_3D_Preview<suffix>.png" in the private temporary folder; the suffix is "_"
// and the alnum-safe form of the selector text's last blank-separated word, or
// nothing when the text has no word.
[[nodiscard]] QString combined_preview_file(const QString &selector_text);

// The staging texture of `product` (its "shader_groups"; "roi" when `global_roi` has
// no value): every group's entries without `group_name`, else the first group with
// that name. Written to ZT_Stage_Combined.png or ZT_Stage_<alnum name>.png in the
// private temporary folder; returns the path. The element batch's render error
// propagates; other member errors are logged and skipped. Without entries and
// without a name the page at 72 dpi stands in for the canvas. A cylindrical product
// (its projection type as the export reads it) gets the export's widening after the
// crop, so a texture coordinate names the same point as in the exported textures.
[[nodiscard]] QString generate_staging_texture(ExportDocument &doc, const Json &product,
                                               const std::optional<QString> &group_name,
                                               const std::optional<NormRect> &global_roi,
                                               const std::vector<NormRect> &multi_rois,
                                               const RenderHooks &hooks);

} // namespace zentile
