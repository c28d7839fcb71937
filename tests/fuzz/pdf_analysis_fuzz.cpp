// libFuzzer target: a PDF or .ai document on arbitrary bytes through the load's
// two steps, the layer list (AIExtractor) and the page analysis (ColorExtractor).

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_error.h"
#include "fuzz_files_common.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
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
