#include "core/pdf/pdf_display_list.h"

#include "core/pdf/pdf_call.h"

#include <cmath>
#include <string>

namespace zentile {

PdfDisplayList::PdfDisplayList(const PdfDocument &doc, int page_number)
{
    PdfDocument::Lock guard = doc.lock();
    PdfPage page(doc, page_number);
    _bounds = page.bound();
    _recording = std::make_unique<PageRecording>(page);
}

PdfDisplayList::~PdfDisplayList() = default;

PdfPixmap PdfDisplayList::render(double dpi, bool alpha, PdfColorSpace colorspace) const
{
    const fz_matrix ctm = render_scale(dpi);
    fz_context *ctx = pdf_context();
    const fz_rect bounds{float(_bounds.x0), float(_bounds.y0), float(_bounds.x1), float(_bounds.y1)};
    const fz_irect area = fz_round_rect(fz_transform_rect(bounds, ctm));
    fz_colorspace *cs = colorspace == PdfColorSpace::gray ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    const int with_alpha = alpha ? 1 : 0;
    check_render_area(area.x1 - area.x0, area.y1 - area.y0, fz_colorspace_n(ctx, cs) + with_alpha, dpi);

    // The whole page at once: MuPDF 1.21 rasterises paths, images and glyphs clipped
    // to a band of rows with other coverage values than in one render of the page.
    fz_display_list *list = _recording->list();
    fz_pixmap *p = nullptr;
    pdf_call(ctx, [&] {
        p = fz_new_pixmap_with_bbox(ctx, cs, area, nullptr, with_alpha);
        if (with_alpha)
            fz_clear_pixmap(ctx, p);
        else
            fz_clear_pixmap_with_value(ctx, p, 0xFF);
    });
    PdfPixmap pix(p);
    draw_on_pixmap(ctx, p, ctm, [&](fz_device *dev) {
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
    });
    return pix;
}

QImage PdfDisplayList::render_image(double dpi, bool alpha, PdfColorSpace colorspace) const
{
    return render(dpi, alpha, colorspace).to_qimage();
}

} // namespace zentile
