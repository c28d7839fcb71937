// libFuzzer target: a PDF or .ai document on arbitrary bytes through the load's
// two steps, the layer list (AIExtractor) and the page analysis (ColorExtractor).

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_context.h"
#include "core/pdf/pdf_error.h"
#include "fuzz_files_common.h"

#include <memory>

#include <mupdf/fitz.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    // MuPDF's repair warnings would fill the log; the threads' contexts share these
    fz_context *ctx = zentile::pdf_context();
    fz_set_warning_callback(
        ctx, [](void *, const char *) {}, nullptr);
    fz_set_error_callback(
        ctx, [](void *, const char *) {}, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zentile;
    const QString path = fuzz::input_file("in.pdf", data, size);
    try {
        const auto extractor = std::make_shared<AIExtractor>(path);
        const auto colors = std::make_shared<ColorExtractor>(extractor->doc);
        std::size_t counted = 0;
        for (const auto &[key, bucket] : colors->colors)
            counted += bucket.items.size();
        if (counted != colors->elements.size())
            std::abort();
    } catch (const Error &) {
    }
    return 0;
}
