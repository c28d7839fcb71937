// libFuzzer target: the Radiance reader on arbitrary bytes. Whatever it accepts
// must hold exactly width x height x 3 values within the size limits.

#include "core/hdr/radiance_hdr.h"
#include "fuzz_files_common.h"

#include <QThreadPool>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    // The reader's pool threads are started once, here, and kept: memory a new thread
    // takes for itself would otherwise count as a leak of the input that started it.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    std::string warm = "#?RADIANCE\n\n-Y " + std::to_string(4 * threads) + " +X 16384\n";
    warm.resize(warm.size() + std::size_t(4) * threads * 16384 * 4, '\x80');
    for (int i = 0; i < 3; ++i)
        (void)zentile::parse_radiance_hdr_bytes(warm);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Small limits keep every accepted image well inside the fuzzer's memory.
    const zentile::HdrLimits limits{2048, 1 << 16};
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto img = zentile::parse_radiance_hdr_bytes(bytes, limits);
    if (img) {
        if (!zentile::hdr_size_allowed(img->width, img->height, limits) ||
            img->rgb.size() != static_cast<std::size_t>(img->width) * img->height * 3)
            std::abort();
        for (const float v : img->rgb) {
            if (!(v >= 0.0f))
                std::abort();
        }
    }
    return 0;
}
