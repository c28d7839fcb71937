#include "core/project/manifest_correction.h"

#include "core/analysis/color_extractor.h"
#include "core/manifest/bridge_manifest.h"
#include "core/manifest/clip_link.h"
#include "core/util/log.h"

#include <string>
#include <vector>

namespace zentile {

bool apply_bridge_manifest(const QString &manifest_path, ColorExtractor *colors, double page_width,
                           double page_height)
{
    const BridgeManifest manifest(manifest_path);
    log_line("[Bridge]", "Manifest loaded: " + std::to_string(manifest.layer_count) + " layers");
    if (!colors)
        return false;
    std::vector<ClipImage> images;
    std::vector<ElementPtr> owners;
    for (const ElementPtr &e : colors->elements) {
        if (!e || e->type != "image" || !e->bbox)
            continue;
        ClipImage img;
        img.id = e->id;
        img.bbox = PageBox{e->bbox->x0, e->bbox->y0, e->bbox->x1, e->bbox->y1};
        img.linked_clip_id = e->linked_clip_id;
        if (e->clipped_bbox)
            img.clipped_bbox =
                PageBox{e->clipped_bbox->x0, e->clipped_bbox->y0, e->clipped_bbox->x1, e->clipped_bbox->y1};
        images.push_back(std::move(img));
        owners.push_back(e);
    }
    apply_manifest_clip_bounds(manifest, page_width, page_height, images);
    for (std::size_t i = 0; i < images.size(); ++i)
        if (images[i].clipped_bbox) {
            const PageBox &b = *images[i].clipped_bbox;
            owners[i]->clipped_bbox = Rect{b.x0, b.y0, b.x1, b.y1};
        }
    return true;
}

} // namespace zentile
