#include "core/manifest/clip_link.h"

#include "core/manifest/bridge_manifest.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"

#include <algorithm>
#include <cmath>

namespace zentile {

namespace {

std::vector<engine::BoxRow> box_rows(std::span<const ClipBox> boxes)
{
    std::vector<engine::BoxRow> rows;
    rows.reserve(boxes.size());
    for (const ClipBox &b : boxes)
        rows.push_back({b.x0, b.y0, b.x1, b.y1});
    return rows;
}

// An engine result must name a row of the second list for every row of the first.
void check_result(const std::vector<int> &result, size_t expected_rows, size_t candidates)
{
    if (result.size() != expected_rows)
        throw EngineCallError(NODRIX_E_INTERNAL, "engine result has the wrong length");
    for (int r : result)
        if (r < -1 || r >= static_cast<int>(candidates))
            throw EngineCallError(NODRIX_E_INTERNAL, "engine result names no candidate");
}

// Python truthiness of a manifest value.
bool truthy(const Json &v)
{
    switch (v.type()) {
    case Json::value_t::null:
        return false;
    case Json::value_t::boolean:
        return v.get<bool>();
    case Json::value_t::number_integer:
        return v.get<long long>() != 0;
    case Json::value_t::number_unsigned:
        return v.get<unsigned long long>() != 0;
    case Json::value_t::number_float:
        return v.get<double>() != 0.0;
    case Json::value_t::string:
        return !v.get_ref<const std::string &>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
        return !v.empty();
    default:
        return false;
    }
}

bool truthy_key(const Json &node, const char *key)
{
    const auto it = node.find(key);
    return it != node.end() && truthy(*it);
}

std::string node_type(const Json &node)
{
    const auto it = node.find("type");
    return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number_of(const Json &v, const char *what)
{
    if (!v.is_number())
        throw Error(std::string("manifest ") + what + " is not a number");
    return v.get<double>();
}

const Json &children_of(const Json &node)
{
    static const Json none = Json::array();
    const auto it = node.find("children");
    if (it == node.end())
        return none;
    if (!it->is_array())
        throw Error("manifest node children are not a list");
    return *it;
}

// Depth-first in document order, with a stack of its own instead of recursion.
struct Collector
{
    const Json &artboard;
    double page_width;
    double page_height;
    std::vector<ClippedRaster> out;

    struct Open
    {
        const Json *children;
        std::size_t next;
        std::optional<ClipBox> clip; // the node's own clip box, else the inherited one
    };

    Open open(const Json &n, const std::optional<ClipBox> &inherited) const
    {
        if (!n.is_object())
            throw Error("manifest node is not an object");
        const Json &children = children_of(n);
        std::optional<ClipBox> own;
        if (node_type(n) == "group" && truthy_key(n, "clipped")) {
            for (const Json &child : children) {
                if (child.is_object() && truthy_key(child, "is_clip_mask") && truthy_key(child, "bounds")) {
                    own = page_box_from_bounds(child["bounds"], artboard, page_width, page_height);
                    break;
                }
            }
            if (!own && truthy_key(n, "bounds"))
                own = page_box_from_bounds(n["bounds"], artboard, page_width, page_height);
        }
        return {&children, 0, own ? own : inherited};
    }

    void node(const Json &n, const std::optional<ClipBox> &inherited)
    {
        std::vector<Open> stack{open(n, inherited)};
        while (!stack.empty()) {
            Open &top = stack.back();
            if (top.next == top.children->size()) {
                stack.pop_back();
                continue;
            }
            const Json &child = (*top.children)[top.next++];
            if (!child.is_object())
                throw Error("manifest node is not an object");
            const std::string t = node_type(child);
            if ((t == "raster" || t == "image" || t == "placed") && !truthy_key(child, "is_clip_mask")) {
                if (top.clip)
                    out.push_back({*top.clip, &child});
            } else if (t == "group") {
                const std::optional<ClipBox> clip = top.clip;
                stack.push_back(open(child, clip)); // top is not used after this
            }
        }
    }
};

} // namespace

BoxMatchCall engine_find_best_clipping_paths()
{
    return [](std::span<const engine::BoxRow> a, std::span<const engine::BoxRow> b) {
        return engine::find_best_clipping_paths(a, b);
    };
}

BoxMatchCall engine_match_manifest_clips_to_images()
{
    return [](std::span<const engine::BoxRow> a, std::span<const engine::BoxRow> b) {
        return engine::match_manifest_clips_to_images(a, b);
    };
}

namespace {

void link_to_any_clip(std::vector<ClipImage> &images, std::span<const ClipPath> clips,
                      const BoxMatchCall &find_best)
{
    std::vector<ClipBox> clip_boxes;
    for (const ClipPath &c : clips)
        clip_boxes.push_back(c.rect);
    std::vector<ClipBox> image_boxes;
    for (const ClipImage &img : images)
        image_boxes.push_back(img.bbox);

    for (ClipImage &img : images) {
        if (!(box_area(img.bbox) > 0.0))
            continue;
        if (!clips.empty()) {
            try {
                const std::vector<int> result = find_best(box_rows(image_boxes), box_rows(clip_boxes));
                check_result(result, images.size(), clips.size());
                for (size_t k = 0; k < images.size(); ++k) {
                    if (result[k] < 0)
                        continue;
                    const ClipPath &path = clips[static_cast<size_t>(result[k])];
                    images[k].linked_clip_id = path.id;
                    if (const auto inter = box_intersection(path.rect, images[k].bbox))
                        images[k].clipped_bbox = *inter;
                }
                return;
            } catch (const std::exception &) {
                // Every engine failure: this image takes the application's rule and
                // the next one asks the engine again.
            }
        }
        const int best = best_clip_for_image(img.bbox, clip_boxes);
        if (best < 0)
            continue;
        const ClipPath &path = clips[static_cast<size_t>(best)];
        img.linked_clip_id = path.id;
        if (const auto inter = box_intersection(path.rect, img.bbox)) {
            img.clipped_bbox = *inter;
            log_line("CLIP LINKED:", "Image " + img.id + " -> Clip " + path.id +
                                         "  img_area=" + format_fixed(box_area(img.bbox), 0) +
                                         "  clip_area=" + format_fixed(box_area(path.rect), 0) +
                                         "  clipped_bbox=" + box_text(*inter));
        }
    }
}

// A clip path that is not in force where the image is drawn cannot clip it: such an
// image is linked among the clips in force only (none of them fitting: no link).
void link_to_clips_in_force(ClipImage &img, std::span<const ClipPath> clips)
{
    std::vector<ClipBox> boxes;
    std::vector<std::size_t> index;
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (std::find(img.clips_in_force->begin(), img.clips_in_force->end(), clips[i].id) !=
            img.clips_in_force->end()) {
            boxes.push_back(clips[i].rect);
            index.push_back(i);
        }
    img.linked_clip_id.reset();
    img.clipped_bbox.reset();
    const int best = box_area(img.bbox) > 0.0 ? best_clip_for_image(img.bbox, boxes) : -1;
    if (best < 0)
        return;
    const ClipPath &path = clips[index[static_cast<std::size_t>(best)]];
    img.linked_clip_id = path.id;
    if (const auto inter = box_intersection(path.rect, img.bbox))
        img.clipped_bbox = *inter;
}

} // namespace

void link_images_to_clips(std::vector<ClipImage> &images, std::span<const ClipPath> clips,
                          const BoxMatchCall &find_best)
{
    link_to_any_clip(images, clips, find_best);
    for (ClipImage &img : images)
        if (img.clips_in_force)
            link_to_clips_in_force(img, clips);
}

ClipBox page_box_from_bounds(const Json &bounds, const Json &artboard, double page_width, double page_height)
{
    if (!bounds.is_array() || bounds.size() != 4)
        throw Error("manifest bounds are not four numbers");
    if (!artboard.is_object())
        throw Error("manifest artboard is not an object");
    const double left = number_of(bounds[0], "bounds value");
    const double top = number_of(bounds[1], "bounds value");
    const double right = number_of(bounds[2], "bounds value");
    const double bottom = number_of(bounds[3], "bounds value");
    const auto field = [&](const char *key, double fallback) {
        const auto it = artboard.find(key);
        return it == artboard.end() ? fallback : number_of(*it, "artboard value");
    };
    const double ax = field("x", 0.0);
    const double ay = field("y", 0.0);
    const double aw = std::fabs(field("width", page_width));
    const double ah = std::fabs(field("height", page_height));
    const double sx = aw > 0.0 ? page_width / aw : 1.0;
    const double sy = ah > 0.0 ? page_height / ah : 1.0;
    const double x0 = (left - ax) * sx;
    const double y0 = (ay - top) * sy;
    const double x1 = (right - ax) * sx;
    const double y1 = (ay - bottom) * sy;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

std::vector<ClippedRaster> collect_clipped_rasters(const BridgeManifest &manifest, double page_width,
                                                   double page_height)
{
    if (!manifest.tree.is_array())
        throw Error("manifest tree is not a list");
    Collector c{manifest.artboard, page_width, page_height, {}};
    for (const Json &n : manifest.tree)
        c.node(n, std::nullopt);
    return std::move(c.out);
}

int apply_manifest_clip_bounds(const BridgeManifest &manifest, double page_width, double page_height,
                               std::vector<ClipImage> &images, const BoxMatchCall &match_clips)
{
    const std::vector<ClippedRaster> rasters = collect_clipped_rasters(manifest, page_width, page_height);
    if (rasters.empty()) {
        log_line("[Bridge]", "No clipped raster elements found in manifest");
        return 0;
    }
    log_line("[Bridge]", "Found " + std::to_string(rasters.size()) + " clipped raster elements in manifest");

    std::vector<ClipBox> raster_boxes;
    for (const ClippedRaster &r : rasters)
        raster_boxes.push_back(r.pdf_rect);
    std::vector<ClipBox> image_boxes;
    for (const ClipImage &img : images)
        image_boxes.push_back(img.bbox);

    int corrections = 0;
    bool engine_done = false;
    try {
        if (!images.empty()) {
            const std::vector<int> result = match_clips(box_rows(raster_boxes), box_rows(image_boxes));
            check_result(result, rasters.size(), images.size());
            for (size_t k = 0; k < rasters.size(); ++k) {
                if (result[k] < 0)
                    continue;
                images[static_cast<size_t>(result[k])].clipped_bbox = rasters[k].pdf_rect;
                ++corrections;
            }
        }
        engine_done = true;
    } catch (const EngineLoadError &) {
    } catch (const EngineCallError &) {
    }
    if (!engine_done) {
        for (const ClippedRaster &r : rasters) {
            const int best = best_image_for_clip(r.pdf_rect, image_boxes);
            if (best < 0)
                continue;
            ClipImage &img = images[static_cast<size_t>(best)];
            img.clipped_bbox = r.pdf_rect;
            ++corrections;
            log_line("", "  MANIFEST CLIP: Image " + img.id + " " + box_text(img.bbox) + " -> clipped to " +
                             box_text(r.pdf_rect));
        }
    }
    log_line("[Bridge]", "Applied " + std::to_string(corrections) + " clipping corrections from manifest");
    return corrections;
}

} // namespace zentile
