#pragma once
// Images of a page: placements from the structured text, the page's image and
// form XObject lists from its resources, and object texts.

#include "core/analysis/page_elements.h"

#include <optional>
#include <string>
#include <vector>

namespace zentile
{

class PdfDocument;
class PdfPage;

// An image XObject reachable from the page's resources.
struct PageImage {
    int xref = 0;
    int width = 0;  // /Width
    int height = 0; // /Height
};

// A form XObject reachable from the page's resources.
struct PageForm {
    int xref = 0;
    std::optional<Rect> bbox; // /BBox through /Matrix, mapped into display space
};

// Image XObjects of the page's resources, recursing into forms (a form met twice ends
// that scan), in resource order; an image under two names is listed twice.
// Empty for non-PDF documents. Throws PdfError.
[[nodiscard]] std::vector<PageImage> list_page_images(const PdfPage &page);
// Form XObjects likewise. Throws PdfError.
[[nodiscard]] std::vector<PageForm> list_page_forms(const PdfPage &page);

// The page's image placements in drawing order (as the structured text reports them),
// each tied to the last image of page_images whose decoded pixels have the same MD5
// digest, else xref 0. Throws PdfError.
[[nodiscard]] std::vector<ImagePlacement>
list_image_placements(const PdfPage &page, const std::vector<PageImage> &page_images);

// The object's definition as MuPDF prints it (not tight, not ASCII-escaped); a stream's
// dictionary only. Throws PdfError.
[[nodiscard]] std::string object_text(const PdfDocument &doc, int xref);
// True when the object is a stream whose decoded data is not empty. Throws PdfError.
[[nodiscard]] bool stream_has_data(const PdfDocument &doc, int xref);

} // namespace zentile
