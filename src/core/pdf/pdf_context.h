#pragma once
// MuPDF contexts: one base context with locks, a clone per thread that calls MuPDF.

struct fz_context;

namespace zentile {

// The calling thread's MuPDF context: a clone of the process-wide base context
// (shared store, fonts and document handlers), made on first use in each thread
// and dropped when the thread ends. Throws PdfError when MuPDF cannot allocate it.
// Any thread may call it; the result is only valid in the calling thread.
[[nodiscard]] fz_context *pdf_context();

} // namespace zentile
