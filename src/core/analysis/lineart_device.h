#pragma once
// The line-art device: lists the vector paths of a page as page drawings.

#include "core/analysis/page_elements.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zentile
{

class PdfPage;
class PageRecording;

// One image draw of the page: the box its transform gives the image and the clip
// drawings in force (indices into the drawings, outermost first).
struct ImageDraw {
    Rect rect;
    std::vector<int> clips;
};

// Runs the page (annotations included) through the line-art device with the identity
// matrix and returns its drawings in drawing order: fills, strokes (a stroke that
// repeats the fill just before it merges into that drawing as "fs") and clip paths.
// A drawing's layer is the innermost marked-content name in force that is one of
// layer_names (the document's optional-content group names). With `record`, the same
// pass also records the page there, for other readers; with `image_draws`, every image
// draw is listed there in drawing order. Throws PdfError.
[[nodiscard]] std::vector<PageDrawing>
collect_page_drawings(const PdfPage &page, const std::set<std::string> &layer_names,
                      std::unique_ptr<PageRecording> *record = nullptr,
                      std::vector<ImageDraw> *image_draws = nullptr);

} // namespace zentile
