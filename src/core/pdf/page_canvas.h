#pragma once
// Page renders drawn into a canvas made ready beforehand: mapped on its own, advised
// for huge pages and filled with the background on several cores, so that the
// drawing thread does not fault the pages of a large render in one by one.

#include "core/pdf/pdf_document.h"

#include <QImage>

namespace zentile {

class PageRecording;

// The recording (of a page whose box is bounds) drawn at dpi, opaque on white, as an
// RGB888 image holding the samples MuPDF drew (no copy): the pixels and size of
// PdfDisplayList::render_image(dpi, false) and render_page(doc, dpi, false). The
// image owns its pixels, which go back to the system when it is freed. Throws
// PdfError as render_page_pixmap does, and for a canvas that cannot be mapped. Any
// thread; several threads may draw one recording at once.
[[nodiscard]] QImage render_recording_rgb(const PageRecording &recording, const PageBox &bounds, double dpi);

} // namespace zentile
