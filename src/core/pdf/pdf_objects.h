#pragma once
// Single PDF objects of an open document: their printed definition and stream data.

#include <string>

namespace zentile {

class PdfDocument;

// The object's definition as MuPDF prints it (not tight, not ASCII-escaped); a stream's
// dictionary only. Throws PdfError, also for a document that is not a PDF.
[[nodiscard]] std::string object_text(const PdfDocument &doc, int xref);
// True when the object is a stream whose decoded data is not empty; false for a
// document that is not a PDF. Throws PdfError.
[[nodiscard]] bool stream_has_data(const PdfDocument &doc, int xref);

} // namespace zentile
