#include "ui/viewport/mesh_fallback_drawing.h"

#include <GL/gl.h>

#include <cmath>

namespace zentile {

namespace {

unsigned int primitive_of(std::int32_t k)
{
    return k == 3 ? NODRIX_GL_TRIANGLES : k == 4 ? NODRIX_GL_QUADS : NODRIX_GL_POLYGON;
}

void send_normal(const MeshView &m, std::size_t o, const nodrix_gl_functions &gl)
{
    const auto &a = m.points[static_cast<std::size_t>(m.face_vertex_indices[o])];
    const auto &b = m.points[static_cast<std::size_t>(m.face_vertex_indices[o + 1])];
    const auto &c = m.points[static_cast<std::size_t>(m.face_vertex_indices[o + 2])];
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (len > 0.0f)
        gl.normal3f(nx / len, ny / len, nz / len);
}

} // namespace

nodrix_gl_functions system_gl_functions()
{
    nodrix_gl_functions gl{};
    gl.begin = &glBegin;
    gl.end = &glEnd;
    gl.vertex3f = &glVertex3f;
    gl.normal3f = &glNormal3f;
    gl.tex_coord2f = &glTexCoord2f;
    gl.color3f = &glColor3f;
    gl.enable = &glEnable;
    gl.disable = &glDisable;
    gl.polygon_mode = &glPolygonMode;
    gl.polygon_offset = &glPolygonOffset;
    return gl;
}

void draw_mesh_fill_fallback(const MeshView &m, bool face_varying, bool debug_colours,
                             const nodrix_gl_functions &gl)
{
    const std::size_t corners = m.face_vertex_indices.size();
    const std::size_t uv_index_count = m.uv_indices.size();
    const std::size_t uv_count = m.uvs.size();
    gl.enable(NODRIX_GL_POLYGON_OFFSET_FILL);
    gl.polygon_offset(1.0f, 1.0f);
    std::size_t o = 0;
    for (const std::int32_t k : m.face_vertex_counts) {
        if (k >= 3)
            send_normal(m, o, gl);
        gl.begin(primitive_of(k));
        for (std::size_t j = 0; j < static_cast<std::size_t>(k); ++j) {
            const auto v = static_cast<std::size_t>(m.face_vertex_indices[o + j]);
            if (uv_count > 0) {
                long long e = -1;
                if (uv_index_count > 0) {
                    if (uv_index_count == corners)
                        e = m.uv_indices[o + j];
                    else if (uv_index_count == m.points.size())
                        e = m.uv_indices[v];
                } else {
                    e = static_cast<long long>(face_varying ? o + j : v);
                }
                if (e >= 0 && static_cast<std::size_t>(e) < uv_count) {
                    const auto &uv = m.uvs[static_cast<std::size_t>(e)];
                    gl.tex_coord2f(uv[0], uv[1]);
                    if (debug_colours)
                        gl.color3f(uv[0], 1.0f, uv[1]);
                }
            }
            const auto &p = m.points[v];
            gl.vertex3f(p[0], p[1], p[2]);
        }
        gl.end();
        o += static_cast<std::size_t>(k);
    }
    gl.disable(NODRIX_GL_POLYGON_OFFSET_FILL);
}

void draw_mesh_wire_fallback(const MeshView &m, const nodrix_gl_functions &gl)
{
    gl.polygon_mode(NODRIX_GL_FRONT_AND_BACK, NODRIX_GL_LINE);
    gl.disable(NODRIX_GL_TEXTURE_2D);
    gl.disable(NODRIX_GL_LIGHTING);
    gl.color3f(0.15f, 0.15f, 0.15f);
    std::size_t o = 0;
    for (const std::int32_t k : m.face_vertex_counts) {
        gl.begin(primitive_of(k));
        for (std::size_t j = 0; j < static_cast<std::size_t>(k); ++j) {
            const auto &p = m.points[static_cast<std::size_t>(m.face_vertex_indices[o + j])];
            gl.vertex3f(p[0], p[1], p[2]);
        }
        gl.end();
        o += static_cast<std::size_t>(k);
    }
    gl.polygon_mode(NODRIX_GL_FRONT_AND_BACK, NODRIX_GL_FILL);
}

} // namespace zentile
