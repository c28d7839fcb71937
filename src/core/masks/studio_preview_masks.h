#pragma once
// The studio's preview masks: per mask layer its group composed at 72 dpi on the
// page canvas (batch, inks, layers, shapes; shapes feathered), cut to the ROI or
// the multi-ROI square and written as grp_<md5 name>.png; and the base colour crop.
// No widgets; the calling thread (it calls back between groups).

#include "core/raster/raster_rules.h"
#include "core/util/json_writer.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace zentile {

class ExportDocument;

// Called before each group. Returns false when the entries no longer belong to the
// product being prepared: the generation stops there, writing nothing more.
using BetweenGroups = std::function<bool()>;

// The studio's material entries as the preview masks read them.
struct PreviewMaskEntries
{
    // The mask layers' keys in order (the base entry left out).
    QStringList keys;
    // The base entry's key.
    QString base_key;
    // The entry of a key, null when it has gone.
    std::function<Json *(const QString &key)> entry;
};

// Generates the masks into `dir` (the preview-masks folder) and sets the entries'
// mask_path. Entries that disappear while it runs are skipped. A failing member is
// left out; only the element batch and the base crop print a line. For a
// cylindrical projection type the base crop and every mask are widened as the
// export widens them. Throws only when a file cannot be written.
void generate_studio_preview_masks(const PreviewMaskEntries &entries, ExportDocument &doc, const CropSpec &crop,
                                   const QString &dir, const BetweenGroups &between_groups = {},
                                   const QString &projection_type = QStringLiteral("Planar"));

// The preview mask's crop of a 72-dpi page canvas (crop_preview), then the widening
// when `cylindrical`.
[[nodiscard]] QImage crop_preview_mask(const QImage &canvas, const CropSpec &crop, bool cylindrical = false);

} // namespace zentile
