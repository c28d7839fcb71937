#include "core/engine/nodrix_engine.h"

namespace zentile::engine {

namespace {

struct Message
{
    char text[1024] = {};
};

void check(int32_t status, const Message &m)
{
    if (status != NODRIX_OK)
        throw EngineCallError(status, m.text);
}

std::vector<float> to_float32(std::span<const BoxRow> boxes)
{
    std::vector<float> out;
    out.reserve(boxes.size() * 4);
    for (const BoxRow &b : boxes)
        for (double v : b)
            out.push_back(static_cast<float>(v));
    return out;
}

using MatchFn = int32_t (*)(const nodrix_array *, const nodrix_array *, int32_t *, int64_t, char *, size_t);

std::vector<int> run_match(MatchFn nodrix_module::*op, std::span<const BoxRow> first,
                           std::span<const BoxRow> second)
{
    const nodrix_module &m = acquire_engine();
    const std::vector<float> a = to_float32(first);
    const std::vector<float> b = to_float32(second);
    const nodrix_array aa = float_rows(a.data(), static_cast<int64_t>(first.size()), 4, 16);
    const nodrix_array ba = float_rows(b.data(), static_cast<int64_t>(second.size()), 4, 16);
    std::vector<int32_t> result(first.size(), -1);
    Message msg;
    check((m.*op)(&aa, &ba, result.data(), static_cast<int64_t>(result.size()), msg.text, sizeof msg.text),
          msg);
    return {result.begin(), result.end()};
}

} // namespace

nodrix_array float_rows(const float *data, int64_t rows, int64_t columns, int64_t row_stride_bytes)
{
    nodrix_array a{};
    a.data = data;
    a.dtype = NODRIX_FLOAT32;
    a.ndim = 2;
    a.shape[0] = rows;
    a.shape[1] = columns;
    a.strides[0] = row_stride_bytes;
    a.strides[1] = sizeof(float);
    return a;
}

nodrix_array int_list(const int32_t *data, int64_t count)
{
    nodrix_array a{};
    a.data = data;
    a.dtype = NODRIX_INT32;
    a.ndim = 1;
    a.shape[0] = count;
    a.strides[0] = sizeof(int32_t);
    return a;
}

std::vector<int> find_best_clipping_paths(std::span<const BoxRow> img_boxes, std::span<const BoxRow> clip_boxes)
{
    return run_match(&nodrix_module::find_best_clipping_paths, img_boxes, clip_boxes);
}

std::vector<int> match_manifest_clips_to_images(std::span<const BoxRow> manifest_clips,
                                                std::span<const BoxRow> img_boxes)
{
    return run_match(&nodrix_module::match_manifest_clips_to_images, manifest_clips, img_boxes);
}

std::string apply_smart_uv_remapping(const std::string &filepath, const std::string &outpath,
                                     std::span<const RoiRow> multi_roi_rects, int front_face_offset)
{
    const nodrix_module &m = acquire_engine();
    const std::vector<float> rois = to_float32(multi_roi_rects);
    const nodrix_array ra = float_rows(rois.data(), static_cast<int64_t>(multi_roi_rects.size()), 4, 16);
    int32_t wrote = 0;
    Message msg;
    check(m.apply_smart_uv_remapping(filepath.c_str(), outpath.c_str(), &ra, front_face_offset, &wrote,
                                     msg.text, sizeof msg.text),
          msg);
    return wrote ? outpath : filepath;
}

namespace {

int32_t take_model(void *context, const float *points, int64_t point_count, const float *uvs, int64_t uv_count)
{
    auto &mesh = *static_cast<UnwrapMesh *>(context);
    try {
        mesh.points.assign(reinterpret_cast<const std::array<float, 3> *>(points),
                           reinterpret_cast<const std::array<float, 3> *>(points) + point_count);
        mesh.uvs.assign(reinterpret_cast<const std::array<float, 2> *>(uvs),
                        reinterpret_cast<const std::array<float, 2> *>(uvs) + uv_count);
    } catch (...) {
        return 1;
    }
    return 0;
}

int32_t take_faces(void *context, const int64_t *face_start, int64_t face_count, const int32_t *corner_points,
                   const int64_t *corner_uvs)
{
    auto &mesh = *static_cast<UnwrapMesh *>(context);
    try {
        const int64_t first = face_start[0], corners = face_start[face_count] - first;
        for (int64_t f = 0; f < face_count; ++f)
            mesh.face_counts.push_back(static_cast<int32_t>(face_start[f + 1] - face_start[f]));
        mesh.corner_points.insert(mesh.corner_points.end(), corner_points + first,
                                  corner_points + first + corners);
        const size_t at = mesh.corner_uvs.size();
        mesh.corner_uvs.resize(at + static_cast<size_t>(corners));
        for (int64_t i = 0; i < corners; ++i) {
            const int64_t t = corner_uvs[first + i] - 1;
            if (t < 0 || t >= static_cast<int64_t>(mesh.uvs.size()))
                return 1;
            mesh.corner_uvs[at + static_cast<size_t>(i)] = static_cast<int32_t>(t);
        }
    } catch (...) {
        return 1;
    }
    return 0;
}

} // namespace

std::string apply_smart_uv_remapping(const std::string &filepath, const std::string &outpath,
                                     std::span<const RoiRow> multi_roi_rects, int front_face_offset,
                                     UnwrapMesh &mesh)
{
    const nodrix_module &m = acquire_engine();
    const std::vector<float> rois = to_float32(multi_roi_rects);
    const nodrix_array ra = float_rows(rois.data(), static_cast<int64_t>(multi_roi_rects.size()), 4, 16);
    int32_t wrote = 0;
    Message msg;
    mesh.clear();
    const nodrix_unwrap_sink sink{&mesh, &take_model, &take_faces};
    const int32_t status = m.apply_smart_uv_remapping_to(filepath.c_str(), outpath.c_str(), &ra,
                                                         front_face_offset, &wrote, &sink, msg.text,
                                                         sizeof msg.text);
    if (status != NODRIX_OK)
        mesh.clear();
    check(status, msg);
    return wrote ? outpath : filepath;
}

void draw_mesh_opengl(std::span<const std::array<float, 3>> points, std::span<const int32_t> indices,
                      std::span<const int32_t> counts, std::span<const std::array<float, 2>> uvs,
                      std::span<const int32_t> uv_indices, int uv_mode, bool wireframe, bool draw_debug_colors,
                      const nodrix_gl_functions &gl)
{
    const nodrix_module &m = acquire_engine();
    const nodrix_array p = float_rows(points.empty() ? nullptr : points.front().data(),
                                      static_cast<int64_t>(points.size()), 3, 12);
    const nodrix_array u = float_rows(uvs.empty() ? nullptr : uvs.front().data(),
                                      static_cast<int64_t>(uvs.size()), 2, 8);
    const nodrix_array ix = int_list(indices.data(), static_cast<int64_t>(indices.size()));
    const nodrix_array ct = int_list(counts.data(), static_cast<int64_t>(counts.size()));
    const nodrix_array ui = int_list(uv_indices.data(), static_cast<int64_t>(uv_indices.size()));
    Message msg;
    check(m.draw_mesh_opengl(&p, &ix, &ct, &u, &ui, uv_mode, wireframe ? 1 : 0, draw_debug_colors ? 1 : 0, &gl,
                             msg.text, sizeof msg.text),
          msg);
}

} // namespace zentile::engine
