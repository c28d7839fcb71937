#pragma once
// The two corrections of the visible boxes of placed images: the image-to-clip link
// of the page analysis and the companion manifest's clip bounds. Both ask the
// engine first and apply the application's own rules when it cannot serve.

#include "core/engine/nodrix_engine.h"
#include "core/manifest/clip_matching.h"
#include "core/util/json_writer.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zentile {

class BridgeManifest;

// What the corrections read and write of one image element.
struct ClipImage
{
    std::string id;
    ClipBox bbox;                              // the full image box
    std::optional<std::string> linked_clip_id; // set by the link
    std::optional<ClipBox> clipped_bbox;       // the visible box
    // ids of the clipping paths in force where the page draws the image, when known;
    // only those can clip it
    std::optional<std::vector<std::string>> clips_in_force;
};

// A clipping path element: its id and its drawing's box.
struct ClipPath
{
    std::string id;
    ClipBox rect;
};

// Engine calls, replaceable in tests. They throw EngineLoadError or EngineCallError.
using BoxMatchCall =
    std::function<std::vector<int>(std::span<const engine::BoxRow>, std::span<const engine::BoxRow>)>;
[[nodiscard]] BoxMatchCall engine_find_best_clipping_paths();
[[nodiscard]] BoxMatchCall engine_match_manifest_clips_to_images();

// Links each image to the clipping path that fits it best and sets its visible box
// to their intersection. One successful engine call links every image; while the
// engine cannot serve, each image goes through the application's rule (with a
// "CLIP LINKED:" line) and the engine is asked again for the next one. An image that
// knows the clips in force where it is drawn is then linked among those alone. Never
// throws for engine failures.
void link_images_to_clips(std::vector<ClipImage> &images, std::span<const ClipPath> clips,
                          const BoxMatchCall &find_best = engine_find_best_clipping_paths());

// One clipping group's raster: its clip box in page points and the manifest node.
struct ClippedRaster
{
    ClipBox pdf_rect;
    const Json *node = nullptr; // points into the manifest's tree
};

// Artboard bounds [left, top, right, bottom] (y upwards) to a page box. Throws
// zentile::Error for bounds that are not four numbers or a malformed artboard.
[[nodiscard]] ClipBox page_box_from_bounds(const Json &bounds, const Json &artboard, double page_width,
                                           double page_height);

// The clipped rasters of the manifest tree, depth-first in document order. Throws
// zentile::Error for a malformed tree.
[[nodiscard]] std::vector<ClippedRaster> collect_clipped_rasters(const BridgeManifest &manifest,
                                                                 double page_width, double page_height);

// Sets clipped_bbox of the images from the manifest's clipping groups and returns
// the number of corrections. Engine failures fall back to the application's rule;
// any other failure (a malformed manifest) throws zentile::Error before any image
// changes. GUI thread.
int apply_manifest_clip_bounds(const BridgeManifest &manifest, double page_width, double page_height,
                               std::vector<ClipImage> &images,
                               const BoxMatchCall &match_clips = engine_match_manifest_clips_to_images());

} // namespace zentile
