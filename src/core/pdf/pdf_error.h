#pragma once
// The exception every failed MuPDF call becomes.

#include "core/util/error.h"

#include <string>

namespace zentile {

// A MuPDF error (or a document that cannot be used), with MuPDF's error code
// (FZ_ERROR_*; FZ_ERROR_GENERIC for errors raised by this program).
class PdfError : public Error
{
public:
    PdfError(int code, const std::string &message);
    explicit PdfError(const std::string &message);

    [[nodiscard]] int code() const noexcept { return _code; }

private:
    int _code = 0;
};

} // namespace zentile
