// libFuzzer target: the USDA reader and the mesh accessors on whatever it reads.
// Any failure other than UsdError escapes and is reported as a crash.

#include "core/usd/usd_error.h"
#include "fuzz_usd_common.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    try {
        const zentile::UsdStagePtr stage = zentile::UsdStage::open_from_text(text, "fuzz",
                                                                             zentile::fuzz::small_limits());
        zentile::fuzz::read_every_mesh(*stage);
    } catch (const zentile::UsdError &) {
    }
    return 0;
}
