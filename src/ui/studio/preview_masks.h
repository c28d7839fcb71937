#pragma once
// The studio's preview masks: per mask layer its group composed at 72 dpi on the
// page canvas (batch, inks, layers, shapes; shapes feathered), cut to the ROI or
// the multi-ROI square and written as grp_<md5 name>.png; and the base colour crop.
// No widgets; GUI thread (it calls back between groups).

#include "core/raster/raster_rules.h"

#include <QString>

#include <functional>

namespace zentile {

class ExportDocument;
class StudioLayerModel;

// Called before each group. Returns false when the model no longer belongs to the
// product being prepared: the generation stops there, writing nothing more.
using BetweenGroups = std::function<bool()>;

// Generates the masks into `dir` (the preview-masks folder) and sets the entries'
// mask_path. Entries that disappear from the model while it runs are skipped. A
// failing member is left out; only the element batch and the base crop print a
// line. For a cylindrical projection type the base crop and every mask are widened
// as the export widens them. Throws only when a file cannot be written.
void generate_preview_masks(StudioLayerModel &model, ExportDocument &doc, const CropSpec &crop,
                            const QString &dir, const BetweenGroups &between_groups = {},
                            const QString &projection_type = QStringLiteral("Planar"));

// The preview mask's crop of a 72-dpi page canvas: the multi-ROI square when there
// are rectangles, else the ROI box clipped to the canvas, else the canvas; then the
// widening when `cylindrical`.
[[nodiscard]] QImage crop_preview_mask(const QImage &canvas, const CropSpec &crop, bool cylindrical = false);

} // namespace zentile
