#include "core/pdf/pdf_error.h"

#include <mupdf/fitz.h>

namespace zentile {

PdfError::PdfError(int code, const std::string &message) : Error(message), _code(code) {}

PdfError::PdfError(const std::string &message) : Error(message), _code(FZ_ERROR_GENERIC) {}

} // namespace zentile
