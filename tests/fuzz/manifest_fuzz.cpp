// libFuzzer target: the companion manifest on arbitrary bytes, read and its
// clipped rasters collected and applied to a few image boxes.

#include "core/manifest/bridge_manifest.h"
#include "core/manifest/clip_link.h"
#include "fuzz_files_common.h"

#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zentile;
    const QString path = fuzz::input_file("manifest.json", data, size);
    try {
        const BridgeManifest manifest(path);
        std::vector<ClipImage> images = {{"elem_0", {0, 0, 100, 100}, std::nullopt, std::nullopt},
                                         {"elem_1", {50, 20, 400, 300}, std::nullopt, std::nullopt}};
        // the application's rule: no engine in the fuzzer
        const BoxMatchCall no_engine = [](auto, auto) -> std::vector<int> {
            throw EngineLoadError("no engine in the fuzzer");
        };
        const int n = apply_manifest_clip_bounds(manifest, 612, 792, images, no_engine);
        if (n < 0)
            std::abort();
    } catch (const Error &) {
    }
    return 0;
}
