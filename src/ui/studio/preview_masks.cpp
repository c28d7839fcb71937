#include "ui/studio/preview_masks.h"

#include "core/util/text.h"
#include "ui/studio/studio_layer_model.h"

namespace zentile {

void generate_preview_masks(StudioLayerModel &model, ExportDocument &doc, const CropSpec &crop,
                            const QString &dir, const BetweenGroups &between_groups,
                            const QString &projection_type)
{
    PreviewMaskEntries entries;
    for (const auto &[key, entry] : model.layer_data().items())
        if (qs(key) != kBaseLayerId)
            entries.keys << qs(key);
    entries.base_key = kBaseLayerId;
    entries.entry = [&model](const QString &key) { return model.entry(key); };
    generate_studio_preview_masks(entries, doc, crop, dir, between_groups, projection_type);
}

} // namespace zentile
