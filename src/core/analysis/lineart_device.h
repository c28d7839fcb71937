#pragma once
// The line-art device: lists the vector paths of a page as page drawings.

#include "core/analysis/page_elements.h"

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zentile {

class PdfPage;
class PageRecording;

// One image draw of the page: the box its transform gives the image and the clip
// drawings in force (indices into the drawings, outermost first).
struct ImageDraw
{
    Rect rect;
    std::vector<int> clips;
};
// What the analysis holds of one page's vector paths: at most max_paths paths and
// an estimated max_bytes for them, 16 times the source file plus 256 MB.
struct PagePathLimits
{
    std::size_t max_paths = 1'000'000;
    double max_bytes = 0;
};
[[nodiscard]] PagePathLimits page_path_limits(qint64 source_bytes);
// The estimated memory one path of `segments` segments takes in the analysis.
[[nodiscard]] double path_bytes_estimate(std::size_t segments);

// Runs the page (annotations included) through the line-art device with the identity
// matrix and returns its drawings in drawing order: fills, strokes (a stroke that
// repeats the fill just before it merges into that drawing as "fs") and clip paths.
// A drawing's layer is the innermost marked-content name in force that is one of
// layer_names (the document's optional-content group names). With `record`, the same
// pass also records the page there, for other readers; with `image_draws`, every image
// draw is listed there in drawing order. Throws PdfError, naming the file, when the
// paths go past page_path_limits (checked before each is kept).
[[nodiscard]] std::vector<PageDrawing> collect_page_drawings(const PdfPage &page,
                                                             const std::set<std::string> &layer_names,
                                                             std::unique_ptr<PageRecording> *record = nullptr,
                                                             std::vector<ImageDraw> *image_draws = nullptr);

} // namespace zentile
