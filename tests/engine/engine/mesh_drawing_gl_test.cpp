// draw_mesh_opengl through the built library into a real framebuffer (Xvfb, xcb):
// a quad is filled in the caller's colour, then outlined by the wireframe pass, and
// the GL state each pass leaves behind is read back.

#include "nodrix_test_module.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <memory>

using namespace zentile::test;

namespace {

using GlClearColor = void (*)(float, float, float, float);
using GlClear = void (*)(unsigned int);
using GlColor3f = void (*)(float, float, float);
using GlViewport = void (*)(int, int, int, int);
using GlGetIntegerv = void (*)(unsigned int, int *);
using GlIsEnabled = unsigned char (*)(unsigned int);
using GlCapability = void (*)(unsigned int);

constexpr unsigned int gl_color_buffer_bit = 0x4000;
constexpr unsigned int gl_polygon_mode = 0x0B40;

template <class Fn>
Fn resolve(QOpenGLContext &ctx, const char *name)
{
    return reinterpret_cast<Fn>(ctx.getProcAddress(name));
}

nodrix_gl_functions gl_table(QOpenGLContext &ctx)
{
    nodrix_gl_functions gl{};
    gl.begin = resolve<decltype(gl.begin)>(ctx, "glBegin");
    gl.end = resolve<decltype(gl.end)>(ctx, "glEnd");
    gl.vertex3f = resolve<decltype(gl.vertex3f)>(ctx, "glVertex3f");
    gl.normal3f = resolve<decltype(gl.normal3f)>(ctx, "glNormal3f");
    gl.tex_coord2f = resolve<decltype(gl.tex_coord2f)>(ctx, "glTexCoord2f");
    gl.color3f = resolve<decltype(gl.color3f)>(ctx, "glColor3f");
    gl.enable = resolve<decltype(gl.enable)>(ctx, "glEnable");
    gl.disable = resolve<decltype(gl.disable)>(ctx, "glDisable");
    gl.polygon_mode = resolve<decltype(gl.polygon_mode)>(ctx, "glPolygonMode");
    gl.polygon_offset = resolve<decltype(gl.polygon_offset)>(ctx, "glPolygonOffset");
    return gl;
}

} // namespace

TEST(NodrixGl, DrawsAQuadIntoAFramebuffer)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext ctx;
    if (!ctx.create())
        GTEST_SKIP() << "no OpenGL context on this display, skipped";
    ASSERT_TRUE(ctx.makeCurrent(&surface));
    if (ctx.format().profile() == QSurfaceFormat::CoreProfile)
        GTEST_SKIP() << "core profile context: no immediate mode, skipped";

    QOpenGLFramebufferObject fbo(64, 64);
    ASSERT_TRUE(fbo.bind());
    resolve<GlViewport>(ctx, "glViewport")(0, 0, 64, 64);
    resolve<GlClearColor>(ctx, "glClearColor")(0.0f, 0.0f, 1.0f, 1.0f);
    resolve<GlClear>(ctx, "glClear")(gl_color_buffer_bit);

    const nodrix_gl_functions gl = gl_table(ctx);
    const nodrix_module *m = nodrix_for_tests();
    ASSERT_NE(m, nullptr);
    // A quad over the middle half of the view (identity matrices: -1..1).
    const std::vector<float> points = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
    const std::vector<int32_t> indices = {0, 1, 2, 3};
    const std::vector<int32_t> counts = {4};
    const nodrix_array p = f32_rows(points, 3);
    const nodrix_array ix = i32_list(indices);
    const nodrix_array ct = i32_list(counts);
    const nodrix_array uv = f32_rows({}, 2);
    const nodrix_array ui = i32_list({});
    char msg[512];

    // The caller sets the colour before the fill pass.
    resolve<GlColor3f>(ctx, "glColor3f")(1.0f, 0.0f, 0.0f);
    ASSERT_EQ(m->draw_mesh_opengl(&p, &ix, &ct, &uv, &ui, 0, 0, 0, &gl, msg, sizeof msg), NODRIX_OK) << msg;
    const auto is_enabled = resolve<GlIsEnabled>(ctx, "glIsEnabled");
    EXPECT_FALSE(is_enabled(NODRIX_GL_POLYGON_OFFSET_FILL));

    QImage filled = fbo.toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(filled.pixelColor(32, 32), QColor(255, 0, 0));
    EXPECT_EQ(filled.pixelColor(2, 2), QColor(0, 0, 255));
    EXPECT_EQ(filled.pixelColor(61, 61), QColor(0, 0, 255));
    int red = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            red += filled.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_NEAR(red, 32 * 32, 70);

    // The wireframe pass outlines the quad in dark grey and leaves fill mode,
    // lighting and texturing on.
    resolve<GlCapability>(ctx, "glDisable")(NODRIX_GL_LIGHTING);
    ASSERT_EQ(m->draw_mesh_opengl(&p, &ix, &ct, &uv, &ui, 0, 1, 0, &gl, msg, sizeof msg), NODRIX_OK) << msg;
    int mode[2] = {0, 0};
    resolve<GlGetIntegerv>(ctx, "glGetIntegerv")(gl_polygon_mode, mode);
    EXPECT_EQ(static_cast<unsigned int>(mode[0]), NODRIX_GL_FILL);
    EXPECT_TRUE(is_enabled(NODRIX_GL_LIGHTING));
    EXPECT_TRUE(is_enabled(NODRIX_GL_TEXTURE_2D));

    const QImage outlined = fbo.toImage().convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(outlined.pixelColor(32, 32), QColor(255, 0, 0));
    int grey_on_right_edge = 0;
    for (int x = 44; x < 52; ++x) {
        const QColor c = outlined.pixelColor(x, 32);
        grey_on_right_edge += std::abs(c.red() - 38) <= 2 && c.red() == c.green() && c.green() == c.blue();
    }
    EXPECT_GE(grey_on_right_edge, 1);
    fbo.release();
    ctx.doneCurrent();
}
