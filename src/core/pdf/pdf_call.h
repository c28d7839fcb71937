#pragma once
// The wrapper every MuPDF call of src/core goes through: runs the call inside
// fz_try and turns a caught MuPDF error into PdfError. Includes MuPDF, so only
// .cpp files of src/core include it.

#include "core/pdf/pdf_context.h"
#include "core/pdf/pdf_error.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <string>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace zentile {

// Throws the error MuPDF just caught in ctx as PdfError. Call only inside fz_catch.
[[noreturn]] void throw_caught_error(fz_context *ctx);

// Runs body() inside fz_try(ctx); a MuPDF error becomes PdfError after fz_catch.
// body calls MuPDF and assigns plain values (pointers, numbers) captured by
// reference; it creates no object with a destructor and never throws.
template <class Body>
void pdf_call(fz_context *ctx, Body &&body)
{
    fz_try(ctx)
    {
        body();
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
}

// The transform of a render at dpi (72: the page's points). Throws PdfError for a
// resolution that is not a positive finite number.
inline fz_matrix render_scale(double dpi)
{
    if (!(dpi > 0) || !std::isfinite(dpi))
        throw PdfError("invalid render resolution " + std::to_string(dpi));
    const float scale = static_cast<float>(dpi / 72.0);
    return fz_scale(scale, scale);
}

// Draws onto pix through a draw device with ctm: run(dev) calls MuPDF only and
// never throws (as a pdf_call body). The device is closed and dropped; pix stays the
// caller's. Throws PdfError on failure.
template <class Run>
void draw_on_pixmap(fz_context *ctx, fz_pixmap *pix, fz_matrix ctm, Run &&run)
{
    fz_device *dev = nullptr;
    fz_var(dev);
    fz_try(ctx)
    {
        dev = fz_new_draw_device(ctx, ctm, pix);
        run(dev);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx)
    {
        throw_caught_error(ctx);
    }
}

// What write(ctx, out) writes to a MuPDF output, as bytes. write calls MuPDF only
// and never throws (as a pdf_call body). Throws PdfError on failure.
template <class Write>
QByteArray pdf_output_bytes(fz_context *ctx, std::size_t initial_size, Write &&write)
{
    fz_buffer *buffer = nullptr;
    fz_output *out = nullptr;
    unsigned char *data = nullptr;
    std::size_t size = 0;
    fz_var(buffer);
    fz_var(out);
    fz_var(data);
    fz_var(size);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, initial_size);
        out = fz_new_output_with_buffer(ctx, buffer);
        write(ctx, out);
        fz_close_output(ctx, out);
        size = fz_buffer_storage(ctx, buffer, &data);
    }
    fz_always(ctx)
    {
        fz_drop_output(ctx, out);
    }
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, buffer);
        throw_caught_error(ctx);
    }
    QByteArray bytes;
    try {
        bytes = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    } catch (...) {
        fz_drop_buffer(ctx, buffer);
        throw;
    }
    fz_drop_buffer(ctx, buffer);
    return bytes;
}

// The document serialised as PDF bytes with MuPDF's default write options.
// Throws PdfError on failure.
[[nodiscard]] QByteArray pdf_document_bytes(fz_context *ctx, pdf_document *pdf);

} // namespace zentile
