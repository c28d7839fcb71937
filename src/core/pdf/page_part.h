#pragma once
// A page rendered on a transparent background over the box of what it draws only:
// the pixels of render_page_pixmap there, transparent in render_page_pixmap
// everywhere else. The box holds the drawn area, the whole area of every image,
// shading and tiling drawn and of all a soft mask draws: MuPDF samples and
// rasterises those from where their painted area starts, so an area cut by the box
// would take other values.

#include "core/pdf/pdf_document.h"

#include <QImage>
#include <QPoint>
#include <QSize>

namespace zentile {

struct PagePart
{
    QImage image; // as PdfPixmap::to_qimage converts the box render
    QPoint at;    // of the box in the page render
    QSize frame;  // the size of the page render
};

// Locks the document for the whole render. Throws PdfError as render_page_pixmap.
// Any thread.
[[nodiscard]] PagePart render_page_part(const PdfDocument &doc, double dpi,
                                        PdfColorSpace colorspace = PdfColorSpace::rgb, int page_number = 0);

} // namespace zentile
