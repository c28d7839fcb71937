// The box unwrap of one file: read, unwrap, write.

#include "nodrix_internal.h"
#include "nodrix_parallel.h"
#include "nodrix_remap.h"

namespace nodrix {

namespace {

bool same_file(const char *a, const char *b)
{
    const std::filesystem::path pa = utf8_path(a);
    const std::filesystem::path pb = utf8_path(b);
    std::error_code ec;
    if (std::filesystem::equivalent(pa, pb, ec))
        return true;
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(pa, ea);
    const auto cb = std::filesystem::weakly_canonical(pb, eb);
    return !ea && !eb && ca == cb;
}

} // namespace

int32_t remap(const char *filepath, const char *outpath, const nodrix_array &rects, int32_t front_face_offset,
              const RemapOptions &options)
{
    if (rows(rects) == 0)
        return 0;
    std::string text;
    if (!read_file(filepath, text))
        return 0;
    ObjModel m = read_model(text, options);
    if (m.face_count == 0)
        return 0;
    if (same_file(filepath, outpath))
        throw Failure{NODRIX_E_VALUE, "apply_smart_uv_remapping: outpath names the input file"};
    const unsigned threads = options.threads ? options.threads : default_threads();
    const TextureCoordinates vts = unwrap(m, rects, front_face_offset, threads);
    return write_model(outpath, m, {vts.get(), m.corner_count}, threads) ? 1 : 0;
}

} // namespace nodrix
