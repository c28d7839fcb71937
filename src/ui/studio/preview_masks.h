#pragma once
// The studio's preview masks for its layer model (core/masks/studio_preview_masks
// does the work). GUI thread.

#include "core/masks/studio_preview_masks.h"

namespace zentile {

class StudioLayerModel;

// Generates the masks of the model's mask layers into `dir` and sets their
// mask_path; a cylindrical projection type widens the base crop and every mask.
void generate_preview_masks(StudioLayerModel &model, ExportDocument &doc, const CropSpec &crop,
                            const QString &dir, const BetweenGroups &between_groups = {},
                            const QString &projection_type = QStringLiteral("Planar"));

} // namespace zentile
