// Immediate-mode drawing of a polygon mesh through the caller's GL entry points:
// a fill pass with flat normals and polygon offset, or a dark wireframe pass.

#include "nodrix_internal.h"
#include "nodrix_ops.h"

#include <cmath>
#include <string>

namespace nodrix {

namespace {

// Every point index, every count and the sum of counts, before any GL call: a
// mesh read from a file is outside input.
void check_mesh(const nodrix_array &points, const nodrix_array &indices, const nodrix_array &counts)
{
    const int64_t n = rows(points);
    const int64_t corners = rows(indices);
    int64_t total = 0;
    for (int64_t f = 0; f < rows(counts); ++f) {
        const int32_t k = i32_at(counts, f);
        if (k < 0)
            throw Failure{NODRIX_E_INDEX,
                          "draw_mesh_opengl: face " + std::to_string(f) + " has a negative corner count"};
        total += k;
        if (total > corners)
            throw Failure{NODRIX_E_INDEX, "draw_mesh_opengl: face " + std::to_string(f) + " reaches past the " +
                                              std::to_string(corners) + " corner indices"};
    }
    for (int64_t c = 0; c < total; ++c) {
        const int32_t v = i32_at(indices, c);
        if (v < 0 || v >= n)
            throw Failure{NODRIX_E_INDEX, "draw_mesh_opengl: corner " + std::to_string(c) + " uses point " +
                                              std::to_string(v) + " of " + std::to_string(n)};
    }
}

bool gl_complete(const nodrix_gl_functions *gl) noexcept
{
    return gl && gl->begin && gl->end && gl->vertex3f && gl->normal3f && gl->tex_coord2f && gl->color3f &&
           gl->enable && gl->disable && gl->polygon_mode && gl->polygon_offset;
}

} // namespace

int32_t draw_mesh_opengl(const nodrix_array *points, const nodrix_array *indices, const nodrix_array *counts,
                         const nodrix_array *uvs, const nodrix_array *uv_indices, int32_t uv_mode,
                         int32_t wireframe, int32_t draw_debug_colors, const nodrix_gl_functions *gl,
                         char *message, size_t message_capacity) noexcept
{
    return guarded(message, message_capacity, [&] {
        const ArraySpec p{"points", points, NODRIX_FLOAT32, 2};
        const ArraySpec ix{"indices", indices, NODRIX_INT32, 1};
        const ArraySpec ct{"counts", counts, NODRIX_INT32, 1};
        const ArraySpec uv{"uvs", uvs, NODRIX_FLOAT32, 2};
        const ArraySpec ui{"uv_indices", uv_indices, NODRIX_INT32, 1};
        check_arrays("draw_mesh_opengl", {p, ix, ct, uv, ui},
                     "uv_mode: int, wireframe: bool, draw_debug_colors: bool, gl: GL functions",
                     "uv_mode, wireframe, draw_debug_colors, gl");
        check_row_width(p, 3);
        check_row_width(uv, 2);
        if (!gl_complete(gl))
            throw Failure{NODRIX_E_TYPE, "draw_mesh_opengl: the GL entry point table is incomplete"};

        const int64_t n = rows(*points);
        if (n == 0)
            return;
        check_mesh(*points, *indices, *counts);

        const int64_t corner_count = rows(*indices);
        const int64_t m = rows(*uvs);
        const int64_t uv_index_count = rows(*uv_indices);
        const bool with_uvs = uv_mode > 0 && m > 0;

        if (wireframe) {
            gl->polygon_mode(NODRIX_GL_FRONT_AND_BACK, NODRIX_GL_LINE);
            gl->disable(NODRIX_GL_TEXTURE_2D);
            gl->disable(NODRIX_GL_LIGHTING);
            gl->color3f(0.15f, 0.15f, 0.15f);
        } else {
            gl->enable(NODRIX_GL_POLYGON_OFFSET_FILL);
            gl->polygon_offset(1.0f, 1.0f);
        }

        int64_t o = 0;
        for (int64_t f = 0; f < rows(*counts); ++f) {
            const int32_t k = i32_at(*counts, f);
            if (!wireframe && k >= 3) {
                const int32_t a = i32_at(*indices, o);
                const int32_t b = i32_at(*indices, o + 1);
                const int32_t c = i32_at(*indices, o + 2);
                const float ax = f32_at(*points, a, 0), ay = f32_at(*points, a, 1), az = f32_at(*points, a, 2);
                const float ux = f32_at(*points, b, 0) - ax, uy = f32_at(*points, b, 1) - ay,
                            uz = f32_at(*points, b, 2) - az;
                const float vx = f32_at(*points, c, 0) - ax, vy = f32_at(*points, c, 1) - ay,
                            vz = f32_at(*points, c, 2) - az;
                const float nx = uy * vz - uz * vy;
                const float ny = uz * vx - ux * vz;
                const float nz = ux * vy - uy * vx;
                const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
                if (len > 0.0f)
                    gl->normal3f(nx / len, ny / len, nz / len);
            }
            const unsigned int primitive = k == 3   ? NODRIX_GL_TRIANGLES
                                           : k == 4 ? NODRIX_GL_QUADS
                                                    : NODRIX_GL_POLYGON;
            gl->begin(primitive);
            for (int32_t j = 0; j < k; ++j) {
                const int32_t v = i32_at(*indices, o + j);
                if (with_uvs) {
                    int64_t e = -1;
                    if (uv_index_count > 0) {
                        // Per corner wins when the list fits both readings.
                        if (uv_index_count == corner_count)
                            e = i32_at(*uv_indices, o + j);
                        else if (uv_index_count == n)
                            e = i32_at(*uv_indices, v);
                    } else if (uv_mode == 1) {
                        e = v;
                    } else if (uv_mode == 2) {
                        e = o + j;
                    }
                    if (e >= 0 && e < m) {
                        const float s = f32_at(*uvs, e, 0);
                        const float t = f32_at(*uvs, e, 1);
                        gl->tex_coord2f(s, t);
                        if (draw_debug_colors)
                            gl->color3f(s, 1.0f, t);
                    }
                }
                gl->vertex3f(f32_at(*points, v, 0), f32_at(*points, v, 1), f32_at(*points, v, 2));
            }
            gl->end();
            o += k;
        }

        if (wireframe) {
            gl->polygon_mode(NODRIX_GL_FRONT_AND_BACK, NODRIX_GL_FILL);
            gl->enable(NODRIX_GL_LIGHTING);
            gl->enable(NODRIX_GL_TEXTURE_2D);
        } else {
            gl->disable(NODRIX_GL_POLYGON_OFFSET_FILL);
        }
    });
}

} // namespace nodrix
