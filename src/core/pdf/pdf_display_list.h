#pragma once
// A recorded page: MuPDF's display list of one page (contents, annotations and
// widgets, as the layers stood while recording), rendered without the document's
// lock to the pixels of render_page_pixmap.

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_document.h"

#include <memory>

namespace zentile {

class PdfDisplayList
{
public:
    // Records the page under the document's lock (the caller may hold it already,
    // for example across a layer switch). Throws PdfError.
    PdfDisplayList(const PdfDocument &doc, int page_number = 0);
    ~PdfDisplayList();
    PdfDisplayList(const PdfDisplayList &) = delete;
    PdfDisplayList &operator=(const PdfDisplayList &) = delete;

    // The page at dpi as render_page_pixmap renders it (same size, same pixels), in
    // the calling thread's MuPDF context; the document's lock is not taken, so other
    // threads use the document meanwhile. Throws PdfError as render_page_pixmap. Any
    // thread; several threads may render one list at once.
    [[nodiscard]] PdfPixmap render(double dpi, bool alpha, PdfColorSpace colorspace = PdfColorSpace::rgb) const;
    // render() converted (see PdfPixmap::to_qimage).
    [[nodiscard]] QImage render_image(double dpi, bool alpha,
                                      PdfColorSpace colorspace = PdfColorSpace::rgb) const;

private:
    std::unique_ptr<PageRecording> _recording;
    PageBox _bounds;
};

} // namespace zentile
