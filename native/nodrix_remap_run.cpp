// The box unwrap of one file: read, unwrap, write.

#include "nodrix_internal.h"
#include "nodrix_number_text.h"
#include "nodrix_parallel.h"
#include "nodrix_remap.h"

#include <charconv>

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

// v as the written text gives it back: its 6 significant digits read as a double,
// then as a float.
float as_written(float v)
{
    char text[general6_capacity];
    const char *end = format_general6(text, v);
    double d = 0.0;
    std::from_chars(text, end, d);
    return static_cast<float>(d);
}

template <size_t N>
std::vector<float> written_values(const std::array<float, N> *v, size_t n, unsigned threads)
{
    std::vector<float> out(n * N);
    constexpr size_t block = size_t(1) << 16;
    run_parallel((n + block - 1) / block, threads, [&](size_t b) {
        const size_t e = std::min(n, (b + 1) * block);
        for (size_t i = b * block; i < e; ++i)
            for (size_t k = 0; k < N; ++k)
                out[i * N + k] = as_written(v[i][k]);
    });
    return out;
}

void hand_over(const nodrix_unwrap_sink &sink, const ObjModel &m, std::span<const std::array<float, 2>> vts,
               unsigned threads)
{
    const std::vector<float> points = written_values(m.points.data(), m.points.size(), threads);
    const std::vector<float> uvs = written_values(vts.data(), vts.size(), threads);
    const auto refused = [] {
        throw Failure{NODRIX_E_INTERNAL, "apply_smart_uv_remapping: the sink refused the model"};
    };
    if (sink.model && sink.model(sink.context, points.data(), static_cast<int64_t>(m.points.size()), uvs.data(),
                                 static_cast<int64_t>(vts.size())) != 0)
        refused();
    if (sink.faces)
        for (const ObjChunk &c : m.chunks)
            if (c.face_count() > 0 &&
                sink.faces(sink.context, c.face_start.data(), static_cast<int64_t>(c.face_count()),
                           c.corners.data(), c.corner_vt.data()) != 0)
                refused();
}

} // namespace

int32_t remap(const char *filepath, const char *outpath, const nodrix_array &rects, int32_t front_face_offset,
              const RemapOptions &options, const nodrix_unwrap_sink *sink)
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
    if (!write_model(outpath, m, {vts.get(), m.corner_count}, threads))
        return 0;
    if (sink)
        hand_over(*sink, m, {vts.get(), m.corner_count}, threads);
    return 1;
}

} // namespace nodrix
