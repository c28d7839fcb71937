#pragma once
// Text spans of a page from MuPDF's structured text.

#include "core/analysis/page_elements.h"

#include <vector>

namespace zentile {

class PdfPage;
class PageRecording;

// The page's text as spans, block by block and line by line: a new span starts
// where the font (subset prefix dropped), size, style flags or colour changes.
// Characters whose box is not inside the page box are left out. Image blocks give
// nothing. With a recording of the page, reads that instead. Throws PdfError.
[[nodiscard]] std::vector<TextSpan> collect_text_spans(const PdfPage &page,
                                                       const PageRecording *recording = nullptr);

} // namespace zentile
