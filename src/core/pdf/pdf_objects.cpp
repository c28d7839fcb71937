#include "core/pdf/pdf_objects.h"

#include "core/pdf/pdf_call.h"
#include "core/pdf/pdf_document.h"

namespace zentile {

std::string object_text(const PdfDocument &doc, int xref)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    if (!pdf)
        throw PdfError("not a PDF document");
    pdf_obj *obj = nullptr;
    pdf_call(ctx, [&] { obj = pdf_load_object(ctx, pdf, xref); });
    QByteArray text;
    try {
        text = pdf_output_bytes(ctx, 512,
                                [obj](fz_context *c, fz_output *out) { pdf_print_obj(c, out, obj, 0, 0); });
    } catch (...) {
        pdf_drop_obj(ctx, obj);
        throw;
    }
    pdf_drop_obj(ctx, obj);
    return text.toStdString();
}

bool stream_has_data(const PdfDocument &doc, int xref)
{
    PdfDocument::Lock guard = doc.lock();
    fz_context *ctx = pdf_context();
    pdf_document *pdf = doc.pdf_doc();
    if (!pdf)
        return false;
    std::size_t len = 0;
    int is_stream = 0;
    pdf_call(ctx, [&] {
        is_stream = pdf_obj_num_is_stream(ctx, pdf, xref);
        if (is_stream) {
            fz_buffer *buf = pdf_load_stream_number(ctx, pdf, xref);
            len = fz_buffer_storage(ctx, buf, nullptr);
            fz_drop_buffer(ctx, buf);
        }
    });
    return is_stream && len > 0;
}

} // namespace zentile
