#include "core/analysis/color_extractor.h"

#include "core/analysis/image_scan.h"
#include "core/analysis/ink_keys.h"
#include "core/analysis/lineart_device.h"
#include "core/analysis/text_spans.h"
#include "core/manifest/bridge_manifest.h"
#include "core/manifest/clip_link.h"
#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_layers.h"
#include "core/pdf/pdf_objects.h"
#include "core/util/log.h"
#include "core/util/numbers.h"

#include <algorithm>
#include <map>
#include <set>
#include <cmath>
#include <tuple>

namespace zentile {

namespace {

std::string rect_text(const Rect &r)
{
    return "Rect(" + repr_double(r.x0) + ", " + repr_double(r.y0) + ", " + repr_double(r.x1) + ", " +
           repr_double(r.y1) + ")";
}

// round(v, 1) as Python does; -0.0 becomes 0.0 so that keys compare as Python's tuples do.
double dedup_round(double v)
{
    // Boxes that differ by a hair get one key: 71.98 and 72.04 both round to 72.0, and -0.04 gives
    // -0.0, which is then returned as 0.0.
    const double r = py_round(v, 1);
    return r == 0.0 ? 0.0 : r;
}

} // namespace

ColorExtractor::ColorExtractor(std::shared_ptr<PdfDocument> document) : doc(std::move(document))
{
    if (!doc)
        throw PdfError("no document to analyse");
    // _reveal_hidden_images asks for this lock again while it is held here, so the lock has to
    // allow nesting on one thread.
    PdfDocument::Lock guard = doc->lock();
    page = std::make_unique<PdfPage>(*doc, 0);
    // the page is interpreted once: the line art is collected while it is recorded, and
    // the images and texts read the recording
    std::unique_ptr<PageRecording> recording;
    // Has to leave recording filled, since the text step below dereferences it.
    _analyse_paths(recording);

    _page_images = list_page_images(*page);
    // One digest store serves both this listing and the second scan made with hidden layers shown.
    ImageDigests digests;
    const std::vector<ImagePlacement> listed =
        list_image_placements(*page, _page_images, image_digest_pixel_cap, recording.get(), &digests);
    // Fills _registered, which _add_missed_images reads to skip images that already have an
    // element, so the two calls cannot change places.
    _register_placements(_reveal_hidden_images(listed, digests));
    _add_missed_images(listed);

    _analyse_texts(*recording);
    link_images_to_clips();
}

// Records keep the ids they bring, and null entries are dropped. doc and page stay null, so only
// the queries that read records may be used.
ColorExtractor::ColorExtractor(std::vector<ElementPtr> records)
{
    for (ElementPtr &e : records)
        if (e)
            _register_element(e);
    // Numbering goes on after the registered records: with elem_0 to elem_4 given, the next id
    // would be elem_5.
    _next_id = static_cast<int>(elements.size());
}

ColorExtractor::~ColorExtractor()
{
    // the page is dropped before the document it belongs to
    page.reset();
}

namespace {

ClipBox clip_box(const Rect &r)
{
    return {r.x0, r.y0, r.x1, r.y1};
}

Rect rect_of(const ClipBox &b)
{
    return {b.x0, b.y0, b.x1, b.y1};
}

// The image elements in element order, as the clip corrections read them.
std::vector<ClipImage> clip_images(const std::vector<ElementPtr> &elements, std::vector<ElementPtr> &records)
{
    std::vector<ClipImage> images;
    for (const ElementPtr &e : elements) {
        if (e->type != "image" || !e->bbox)
            continue;
        ClipImage img{e->id, clip_box(*e->bbox), e->linked_clip_id, std::nullopt, std::nullopt};
        if (e->clipped_bbox)
            img.clipped_bbox = clip_box(*e->clipped_bbox);
        images.push_back(std::move(img));
        records.push_back(e);
    }
    return images;
}

void store_clip_images(const std::vector<ClipImage> &images, const std::vector<ElementPtr> &records)
{
    // Expects images in the order clip_images built them, with none added or removed. The old
    // clipped box is cleared first, so an image whose result has no box loses the one it had.
    for (size_t i = 0; i < images.size(); ++i) {
        records[i]->linked_clip_id = images[i].linked_clip_id;
        records[i]->clipped_bbox.reset();
        if (images[i].clipped_bbox)
            records[i]->clipped_bbox = rect_of(*images[i].clipped_bbox);
    }
}

} // namespace

void ColorExtractor::link_images_to_clips()
{
    std::vector<ClipPath> clips;
    for (const ElementPtr &e : elements)
        if (e->type == "path" && e->paint_type == "clip" && e->draw_cmd)
            clips.push_back({e->id, clip_box(e->draw_cmd->rect)});
    std::vector<ElementPtr> records;
    std::vector<ClipImage> images = clip_images(elements, records);
    // each image takes the clips in force at the first draw of its box not taken yet
    std::vector<bool> taken(_image_draws.size(), false);
    constexpr double slack = 0.01; // points
    for (ClipImage &img : images)
        for (std::size_t i = 0; i < _image_draws.size(); ++i) {
            const Rect &r = _image_draws[i].rect;
            if (taken[i] || std::fabs(r.x0 - img.bbox.x0) > slack || std::fabs(r.y0 - img.bbox.y0) > slack ||
                std::fabs(r.x1 - img.bbox.x1) > slack || std::fabs(r.y1 - img.bbox.y1) > slack)
                continue;
            taken[i] = true;
            img.clips_in_force = _image_draws[i].clip_ids;
            break;
        }
    ::zentile::link_images_to_clips(images, clips);
    store_clip_images(images, records);
}

void ColorExtractor::apply_manifest_clip_bounds(const BridgeManifest &manifest)
{
    // Reads the page size, so this needs an extractor built from a document; one built from ready
    // records has no page.
    const PageBox box = page->bound();
    std::vector<ElementPtr> records;
    std::vector<ClipImage> images = clip_images(elements, records);
    (void)::zentile::apply_manifest_clip_bounds(manifest, box.width(), box.height(), images);
    // The call above works on copies, so if it throws, this line is not reached and the records
    // stay as they were.
    store_clip_images(images, records);
}

// Registers the record before its box, drawing or span is set. Callers fill those in through the
// returned pointer, which the element list and the bucket share. The ink key must be right from
// the start, as it picks the bucket.
ElementPtr ColorExtractor::_add_element(const std::string &type, const std::string &color_key,
                                        const std::string &paint_type)
{
    auto element = std::make_shared<ElementRecord>();
    element->type = type;
    element->id = "elem_" + std::to_string(_next_id++);
    element->color_key = color_key;
    element->paint_type = paint_type;
    _register_element(element);
    return element;
}

// _color_index stores positions in colors, so entries there must not be reordered or erased.
void ColorExtractor::_register_element(const ElementPtr &element)
{
    auto found = _color_index.find(element->color_key);
    if (found == _color_index.end()) {
        // Takes the size before the bucket is appended, which is exactly the position the new
        // bucket gets on the next line.
        found = _color_index.emplace(element->color_key, colors.size()).first;
        colors.emplace_back(element->color_key, ColorBucket{});
    }
    ColorBucket &bucket = colors[found->second].second;
    bucket.items.push_back(element);
    bucket.count = static_cast<int>(bucket.items.size());
    elements.push_back(element);
    // emplace keeps the first record if an id repeats; the later one is still in elements and its
    // bucket but cannot be found by id.
    _element_index.emplace(element->id, element);
}

void ColorExtractor::_analyse_paths(std::unique_ptr<PageRecording> &recording)
{
    std::set<std::string> layer_names;
    for (const OptionalContentGroup &g : optional_content_groups(*doc))
        layer_names.insert(g.name);
    std::vector<ImageDraw> draws;
    std::vector<std::string> ids;
    for (PageDrawing &drawing : collect_page_drawings(*page, layer_names, &recording, &draws)) {
        ElementPtr e = _add_element("path", ink_key_for_drawing(drawing), paint_type_for_drawing(drawing));
        e->draw_cmd = std::move(drawing);
        ids.push_back(e->id);
    }
    for (const ImageDraw &d : draws) {
        DrawnImage drawn{d.rect, {}};
        for (int i : d.clips)
            if (i >= 0 && static_cast<std::size_t>(i) < ids.size())
                drawn.clip_ids.push_back(ids[static_cast<std::size_t>(i)]);
        _image_draws.push_back(std::move(drawn));
    }
}

std::vector<ImagePlacement> ColorExtractor::_reveal_hidden_images(const std::vector<ImagePlacement> &listed,
                                                                  ImageDigests &digests)
{
    std::vector<ImagePlacement> placements = listed;
    try {
        if (!doc->is_pdf())
            (void)doc->pdf_bytes(); // reports, as the scan does, that this is no PDF document
        // The hidden layers are switched on in the original itself, under its lock,
        // as the base texture switches the cut-line layer: no serialised copy.
        PdfDocument::Lock lock = doc->lock();
        const std::vector<LayerUiEntry> entries = layer_ui_entries(*doc);
        const bool any_off = std::any_of(entries.begin(), entries.end(),
                                         [](const LayerUiEntry &e) { return !e.is_label && !e.on; });
        if (!any_off)
            return placements;
        std::vector<ImagePlacement> revealed;
        {
            const HiddenLayersShown shown(*doc, entries);
            const PdfPage shown_page(*doc, 0);
            revealed = list_image_placements(shown_page, list_page_images(shown_page), image_digest_pixel_cap,
                                             nullptr, &digests);
        }
        if (revealed.size() <= listed.size())
            return placements;
        log_line("IMAGES:",
                 "Hidden layers revealed " + std::to_string(revealed.size() - listed.size()) + " extra images");
        // the copy's placements get object numbers of the shared page's images of
        // the same pixel size, each number used once
        std::map<std::pair<int, int>, std::vector<int>> by_size;
        for (const PageImage &pi : _page_images)
            by_size[{pi.width, pi.height}].push_back(pi.xref);
        std::set<int> taken;
        for (const ImagePlacement &p : revealed) {
            if (p.xref <= 0 || p.bbox.area() < 1)
                continue;
            const auto pool = by_size.find({p.width, p.height});
            if (pool == by_size.end())
                continue;
            for (int xref : pool->second) {
                if (taken.count(xref))
                    continue;
                ImagePlacement moved = p;
                moved.xref = xref;
                placements.push_back(moved);
                taken.insert(xref);
                break;
            }
        }
    } catch (const std::exception &e) {
        log_line("IMAGES:", std::string("Layer scan error (") + e.what() + ")");
    }
    return placements;
}

void ColorExtractor::_register_placements(const std::vector<ImagePlacement> &placements)
{
    std::set<std::tuple<int, double, double, double, double>> seen;
    for (const ImagePlacement &p : placements) {
        if (p.xref <= 0 && p.bbox.area() >= 1)
            log_line("IMAGES:", "Placed image " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                                    " at " + rect_text(p.bbox) +
                                    " matches no image object of the page; skipped");
        if (p.xref <= 0 || p.bbox.area() < 1)
            continue;
        const auto key = std::make_tuple(p.xref, dedup_round(p.bbox.x0), dedup_round(p.bbox.y0),
                                         dedup_round(p.bbox.x1), dedup_round(p.bbox.y1));
        if (!seen.insert(key).second)
            continue;
        _registered.insert(p.xref);
        ElementPtr e = _add_element("image", ink_key_for_image(p.xref), "image");
        e->bbox = p.bbox;
        e->xref = p.xref;
    }
}

void ColorExtractor::_add_missed_images(const std::vector<ImagePlacement> &listed)
{
    try {
        std::optional<std::vector<PageForm>> forms;
        for (const PageImage &pi : _page_images) {
            if (_registered.count(pi.xref) || pi.width < 10 || pi.height < 10)
                continue;
            // the first display rectangle of that image (of its pixels)
            std::optional<Rect> box;
            for (const ImagePlacement &p : listed)
                if (p.xref == pi.xref ||
                    std::find(p.same_pixels.begin(), p.same_pixels.end(), pi.xref) != p.same_pixels.end()) {
                    box = p.bbox;
                    break;
                }
            if (!box) {
                if (!forms)
                    forms = list_page_forms(*page);
                const std::string digits = std::to_string(pi.xref);
                for (const PageForm &form : *forms) {
                    try {
                        if (!form.bbox || !stream_has_data(*doc, form.xref))
                            continue;
                        if (object_text(*doc, form.xref).find(digits) == std::string::npos)
                            continue;
                        box = form.bbox;
                        log_line("", "  XOBJECT MATCH: Image xref=" + digits + " (" + std::to_string(pi.width) +
                                         "x" + std::to_string(pi.height) + ") found in XObject " +
                                         std::to_string(form.xref) + " -> rect=" + rect_text(*box));
                        break;
                    } catch (const PdfError &) {
                        // this XObject cannot be read; try the next one
                    }
                }
            }
            if (box && box->area() > 100) {
                _registered.insert(pi.xref);
                ElementPtr e = _add_element("image", ink_key_for_image(pi.xref), "image");
                e->bbox = *box;
                e->xref = pi.xref;
            }
        }
    } catch (const std::exception &e) {
        log_line("", std::string("  XObject image scan error: ") + e.what());
    }
}

void ColorExtractor::_analyse_texts(const PageRecording &recording)
{
    for (TextSpan &span : collect_text_spans(*page, &recording)) {
        // Reads the span's colour before the next line moves the span away.
        ElementPtr e = _add_element("text", ink_key_for_text(span.color), "text");
        e->span = std::move(span);
    }
}

std::vector<std::pair<std::string, ColorBucket>> ColorExtractor::get_colors() const
{
    // Sorts a copy, because reordering colors itself would break the positions held in
    // _color_index.
    auto sorted = colors;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.second.count > b.second.count; });
    return sorted;
}

ElementPtr ColorExtractor::get_element_by_id(const std::string &elem_id) const
{
    const auto found = _element_index.find(elem_id);
    return found == _element_index.end() ? nullptr : found->second;
}

std::optional<Rect> ColorExtractor::get_effective_rect(const ElementRecord &elem_data) const
{
    if (elem_data.type == "path") {
        // Having no box keeps clip paths out of both the point query and the rectangle query.
        if (elem_data.paint_type == "clip" || !elem_data.draw_cmd)
            return std::nullopt;
        return elem_data.draw_cmd->rect;
    }
    if (elem_data.type == "text")
        return elem_data.span ? std::optional<Rect>(elem_data.span->bbox) : std::nullopt;
    if (elem_data.type == "image") {
        if (elem_data.clipped_bbox)
            return elem_data.clipped_bbox;
        return elem_data.bbox;
    }
    return std::nullopt;
}

std::optional<ElementHit> ColorExtractor::get_color_at(double x, double y) const
{
    struct Candidate
    {
        double area;
        int priority;
        const ElementPtr *element;
    };
    std::vector<Candidate> candidates;
    for (const ElementPtr &e : elements) {
        const std::optional<Rect> box = get_effective_rect(*e);
        if (!box || !box->contains(x, y))
            continue;
        const int priority = e->type == "text" ? 3 : e->type == "path" ? 2 : 1;
        candidates.push_back({box->width() * box->height(), priority, &e});
    }
    if (candidates.empty())
        return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.area != b.area)
            return a.area < b.area;
        return a.priority > b.priority;
    });
    const ElementPtr &best = *candidates.front().element;
    return ElementHit{best->id, best};
}

std::vector<ElementHit> ColorExtractor::get_elements_in_rect(double x0, double y0, double x1, double y1) const
{
    std::vector<ElementHit> hits;
    for (const ElementPtr &e : elements) {
        const std::optional<Rect> box = get_effective_rect(*e);
        if (!box)
            continue;
        const double w = std::min(box->x1, x1) - std::max(box->x0, x0);
        const double h = std::min(box->y1, y1) - std::max(box->y0, y0);
        if (w > 0 && h > 0)
            hits.emplace_back(e->id, e);
    }
    return hits;
}

} // namespace zentile
