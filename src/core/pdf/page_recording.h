#pragma once
// A page's content recorded once into a MuPDF display list, so that several devices
// (on any threads) can read it without interpreting the page again.

#include "core/pdf/pdf_document.h"

struct fz_device;
struct fz_display_list;

namespace zentile {

class PageRecording
{
public:
    // Records the page as its document shows it now (contents and annotations), under
    // the document's lock; set any layer switch before. Every call the page makes also
    // reaches `also` when given (the caller closes it), as if the page ran on it alone.
    // Throws PdfError.
    explicit PageRecording(const PdfPage &page, fz_device *also = nullptr);
    ~PageRecording();
    PageRecording(const PageRecording &) = delete;
    PageRecording &operator=(const PageRecording &) = delete;

    // The list; it never touches the document, so any thread may run it with its own
    // context, several at once.
    [[nodiscard]] fz_display_list *list() const { return _list; }

private:
    fz_display_list *_list = nullptr;
};

} // namespace zentile
