// Staging viewport: model load of shop_bottle.obj and of a generated 1M-quad OBJ,
// each as a ratio to reading the same file with the OBJ reader alone (the floor),
// and the frame time of the 1M-quad model drawn through the engine versus the
// viewport's own drawing (needs a display with a compatibility-profile context).
// Each pair runs in turn, one run of each per round, under the application's
// allocator setting.

#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"
#include "core/geometry/obj_reader.h"
#include "core/geometry/viewport_model.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/text.h"
#include "ui/viewport/mesh_fallback_drawing.h"

#include "bench_timing.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <cstdio>
#include <string>

using namespace zentile;

namespace {

// A grid of n x n quads with UVs per point: (n + 1)^2 points and vt lines.
QString write_grid(const QString &dir, int n)
{
    std::string s;
    s.reserve(static_cast<size_t>(n + 1) * (n + 1) * 60 + static_cast<size_t>(n) * n * 40);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s += "v " + std::to_string(double(i) / n * 2 - 1) + " " + std::to_string(double(j) / n * 2 - 1) +
                 " 0\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            s += "vt " + std::to_string(double(i) / n) + " " + std::to_string(double(j) / n) + "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i + 1;
            const int b = a + 1, c = a + n + 2, d = a + n + 1;
            s += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" +
                 std::to_string(b) + " " + std::to_string(c) + "/" + std::to_string(c) + " " +
                 std::to_string(d) + "/" + std::to_string(d) + "\n";
        }
    const QString path = dir + QStringLiteral("/grid.obj");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(s.data(), static_cast<qint64>(s.size())) != qint64(s.size()))
        return {};
    return path;
}

void load_figures(const char *name, const QString &path, int runs)
{
    ViewportModel model;
    bench::Fastest floor_ms, load_ms;
    for (int r = 0; r < runs; ++r) {
        floor_ms.run([&] { (void)_parse_full_obj_for_usd(path); });
        load_ms.run([&] { model.load_usd(path); });
    }
    std::printf("%-22s faces %8zu  load %9.1f ms  reader floor %9.1f ms  ratio %.2f\n", name,
                model.mesh.face_vertex_counts.size(), load_ms.ms, floor_ms.ms, load_ms.ms / floor_ms.ms);
}

void frame_figures(const QString &grid)
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext ctx;
    if (!ctx.create() || !ctx.makeCurrent(&surface) || ctx.format().profile() == QSurfaceFormat::CoreProfile) {
        std::printf("frame time: no compatibility-profile context, skipped\n");
        return;
    }
    ViewportModel model;
    model.load_usd(grid);
    QOpenGLFramebufferObject fbo(800, 600, QOpenGLFramebufferObject::Depth);
    fbo.bind();
    glViewport(0, 0, 800, 600);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(perspective_matrix(45.0, 800.0 / 600.0, 0.1, 100.0).data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(translation_matrix(0, 0, -3).data());
    const MeshView m = model.mesh_view();
    const nodrix_gl_functions gl = system_gl_functions();
    const bool fv = model.mesh.uvs.size() == model.mesh.face_vertex_indices.size();
    auto frame = [&](bool native) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (native) {
            engine::draw_mesh_opengl(m.points, m.face_vertex_indices, m.face_vertex_counts, m.uvs, m.uv_indices,
                                     fv ? 2 : 1, false, true, gl);
            engine::draw_mesh_opengl(m.points, m.face_vertex_indices, m.face_vertex_counts, m.uvs, m.uv_indices,
                                     0, true, false, gl);
        } else {
            draw_mesh_fill_fallback(m, fv, true, gl);
            draw_mesh_wire_fallback(m, gl);
        }
        glFinish();
    };
    const bool engine = engine_available();
    bench::Fastest own_ms, native_ms;
    for (int r = 0; r < 3; ++r) {
        own_ms.run([&] { frame(false); });
        if (engine)
            native_ms.run([&] { frame(true); });
    }
    if (!engine) {
        std::printf("frame 1M quads: own drawing %.1f ms; engine not loadable, no ratio\n", own_ms.ms);
        return;
    }
    std::printf("frame 1M quads: engine %.1f ms  own drawing %.1f ms  ratio engine/own %.2f\n", native_ms.ms,
                own_ms.ms, native_ms.ms / own_ms.ms);
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    QGuiApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    const QString bottle = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/obj/shop_bottle.obj");
    if (QFileInfo::exists(bottle))
        load_figures("shop_bottle.obj", bottle, 5);
    else
        std::printf("shop_bottle.obj absent, skipped\n");
    QTemporaryDir dir;
    const QString grid = write_grid(dir.path(), 1000);
    if (grid.isEmpty()) {
        std::printf("cannot write the generated model\n");
        return 1;
    }
    load_figures("generated 1M quads", grid, 2);
    frame_figures(grid);
    return 0;
}
