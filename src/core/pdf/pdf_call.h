#pragma once
// The wrapper every MuPDF call of src/core goes through: runs the call inside
// fz_try and turns a caught MuPDF error into PdfError. Includes MuPDF, so only
// .cpp files of src/core include it.

#include "core/pdf/pdf_context.h"
#include "core/pdf/pdf_error.h"

#include <QByteArray>

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

namespace zentile
{

// Throws the error MuPDF just caught in ctx as PdfError. Call only inside fz_catch.
[[noreturn]] void throw_caught_error(fz_context *ctx);

// Runs body() inside fz_try(ctx); a MuPDF error becomes PdfError after fz_catch.
// body calls MuPDF and assigns plain values (pointers, numbers) captured by
// reference; it creates no object with a destructor and never throws.
template <class Body> void pdf_call(fz_context *ctx, Body &&body)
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

// The document serialised as PDF bytes with MuPDF's default write options.
// Throws PdfError on failure.
[[nodiscard]] QByteArray pdf_document_bytes(fz_context *ctx, pdf_document *pdf);

} // namespace zentile
