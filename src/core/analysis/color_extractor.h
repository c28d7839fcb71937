#pragma once
// ColorExtractor: page 0 analysed into element records and inks, and the queries on them.

#include "core/analysis/image_scan.h"
#include "core/analysis/ink_keys.h"
#include "core/analysis/page_elements.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zentile {

class BridgeManifest;
class PdfDocument;
class PdfPage;

using ElementHit = std::pair<std::string, ElementPtr>;

class ColorExtractor
{
public:
    // Analyses page 0 of doc before returning: paths, image placements (with the
    // hidden-layer reveal), images the placements missed, text spans, then the
    // image-to-clip link. Image steps catch their own failures and print them; a
    // failure listing drawings, placements or texts, or a missing page 0, throws
    // PdfError. Holds the document's lock while it runs. Any thread.
    explicit ColorExtractor(std::shared_ptr<PdfDocument> doc);
    // An analysis over ready records, without a document or page: buckets in order
    // of first appearance and the id index, so the queries work on them. For tools
    // and tests; nothing that renders may be given it.
    explicit ColorExtractor(std::vector<ElementPtr> records);
    ~ColorExtractor();

    // (ink key, bucket) pairs by count, largest first; equal counts keep first appearance.
    [[nodiscard]] std::vector<std::pair<std::string, ColorBucket>> get_colors() const;

    // The record with that id, or nullptr.
    [[nodiscard]] ElementPtr get_element_by_id(const std::string &elem_id) const;
    // The element's visible box: none for clip paths, the drawing's rect for other
    // paths, the span's bbox for text, clipped_bbox (else bbox) for images.
    [[nodiscard]] std::optional<Rect> get_effective_rect(const ElementRecord &elem_data) const;
    // The element under page point (x, y): the smallest visible box containing it
    // (x0 <= x < x1), text before paths before images on equal areas, else element
    // order. No value when none.
    [[nodiscard]] std::optional<ElementHit> get_color_at(double x, double y) const;
    // Every element whose visible box overlaps the ordered box with an area above
    // zero, in element order.
    [[nodiscard]] std::vector<ElementHit> get_elements_in_rect(double x0, double y0, double x1,
                                                               double y1) const;

    // Links each image to the clipping path that shows it (sets linked_clip_id and
    // clipped_bbox), engine first. Run last by the constructor; never throws for
    // engine failures.
    void link_images_to_clips();

    // Sets clipped_bbox of the images from the companion manifest's clipping groups.
    // Engine failures fall back to the application's rule; a malformed manifest
    // throws zentile::Error before any record changes. GUI thread, before the
    // records are shared.
    void apply_manifest_clip_bounds(const BridgeManifest &manifest);

    // ink key -> bucket, in order of first appearance
    std::vector<std::pair<std::string, ColorBucket>> colors;
    // every element record, in creation order (ids elem_0, elem_1, ...)
    std::vector<ElementPtr> elements;
    // the analysed document and its page 0
    std::shared_ptr<PdfDocument> doc;
    std::unique_ptr<PdfPage> page;

private:
    ElementPtr _add_element(const std::string &type, const std::string &color_key,
                            const std::string &paint_type);
    void _register_element(const ElementPtr &element);
    void _analyse_paths(std::unique_ptr<PageRecording> &recording);
    std::vector<ImagePlacement> _reveal_hidden_images(const std::vector<ImagePlacement> &listed,
                                                      ImageDigests &digests);
    void _register_placements(const std::vector<ImagePlacement> &placements);
    void _add_missed_images(const std::vector<ImagePlacement> &listed);
    void _analyse_texts(const PageRecording &recording);

    std::unordered_map<std::string, std::size_t> _color_index;
    std::unordered_map<std::string, ElementPtr> _element_index;
    std::vector<PageImage> _page_images;
    // where the page draws its images: each draw's box and the ids of the clipping
    // path elements in force there
    struct DrawnImage
    {
        Rect rect;
        std::vector<std::string> clip_ids;
    };
    std::vector<DrawnImage> _image_draws;
    std::set<int> _registered;
    int _next_id = 0;
};

} // namespace zentile
