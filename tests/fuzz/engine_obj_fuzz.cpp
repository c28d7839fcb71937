// libFuzzer target: the engine's box unwrap on one OBJ text: reading in chunks of a
// few lines, the unwrap for one rectangle, and the writing of the new file. Only the
// engine's own failures may come out; every corner must name a point.

#include "nodrix_internal.h"
#include "nodrix_remap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    static const std::string out = (std::filesystem::temp_directory_path() /
                                    ("engine_obj_fuzz_" + std::to_string(::getpid()) + ".obj"))
                                       .string();
    try {
        nodrix::RemapOptions options;
        options.chunk_bytes = 64;
        options.threads = 2;
        nodrix::ObjModel m = nodrix::read_model(text, options);
        for (const nodrix::ObjChunk &c : m.chunks)
            for (const int32_t v : c.corners)
                if (v < 0 || std::size_t(v) >= m.points.size())
                    std::abort();
        if (m.face_count == 0)
            return 0;
        const double rect[4] = {0.1, 0.2, 0.5, 0.4};
        const nodrix_array rects{rect, NODRIX_FLOAT64, 2, {1, 4}, {32, 8}};
        const nodrix::TextureCoordinates vts = nodrix::unwrap(m, rects, int32_t(size % 4), 2);
        (void)nodrix::write_model(out.c_str(), m, {vts.get(), m.corner_count}, 2);
    } catch (const nodrix::Failure &) {
    } catch (const std::invalid_argument &) {
    } catch (const std::out_of_range &) {
    }
    return 0;
}
