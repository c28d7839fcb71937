#pragma once
// The compositing settings of every site that composes group masks, in one place:
// the export's canonical form and the departures of the preview sites.

#include "core/masks/group_mask.h"

#include <QSize>

namespace zentile {

// The export: Lanczos fits, shapes unfeathered, "subtract" multiplies, entries in
// group order; a few members rendered ahead over their boxes while the one before
// is combined, so the export's peak stays a few canvases (its PNG files are encoded
// meanwhile).
[[nodiscard]] inline GroupMaskSite export_mask_site(QSize canvas)
{
    GroupMaskSite site;
    site.canvas = canvas;
    site.scaling = MemberScaling::Lanczos;
    site.shapes = true;
    site.feather_shapes = false;
    site.subtract = true;
    site.by_kind = false;
    site.max_in_flight = 1;
    return site;
}

// The combined preview: smooth fits, members by kind, shapes feathered.
[[nodiscard]] inline GroupMaskSite combined_preview_site(QSize canvas)
{
    GroupMaskSite site;
    site.canvas = canvas;
    site.scaling = MemberScaling::Smooth;
    site.shapes = true;
    site.feather_shapes = true;
    site.subtract = true;
    site.by_kind = true;
    return site;
}

// The staging texture: smooth fits, entries in group order, no shapes.
[[nodiscard]] inline GroupMaskSite staging_texture_site(QSize canvas)
{
    GroupMaskSite site;
    site.canvas = canvas;
    site.scaling = MemberScaling::Smooth;
    site.shapes = false;
    site.feather_shapes = false;
    site.subtract = false;
    site.by_kind = false;
    return site;
}

// The mask-only textures: as the staging texture, at the export's resolution.
[[nodiscard]] inline GroupMaskSite mask_only_site(QSize canvas)
{
    return staging_texture_site(canvas);
}

// The studio's preview masks: as the combined preview, on the 72-dpi page canvas.
[[nodiscard]] inline GroupMaskSite studio_preview_site(QSize canvas)
{
    return combined_preview_site(canvas);
}

} // namespace zentile
