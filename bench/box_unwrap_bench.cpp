// Box unwrap of a 1-million-face box mesh through the engine and through the
// application's own path, each followed by the viewport taking the result (the
// wait the user has): the model handed over in memory, and for comparison the old
// reload of the written file. Ratios to the floor (the viewport's load of the model
// plus writing the output's text) and to loading the model itself. The variants run
// in turn in each round, under the application's allocator setting.

#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"
#include "core/geometry/box_unwrap_remapper.h"
#include "core/geometry/viewport_model.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/text.h"

#include "bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zentile;

namespace {

// A box of side faces tessellated into n x n quads per side: 6 n^2 faces.
QString write_box(const QString &dir, int n)
{
    std::string s;
    s.reserve(static_cast<size_t>(n) * n * 6 * 60);
    int next = 1;
    const auto side = [&](auto point) {
        const int base = next;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const auto p = point(double(i) / n, double(j) / n);
                s += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
                     "\n";
                ++next;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = base + j * (n + 1) + i;
                s += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 2) +
                     " " + std::to_string(a + n + 1) + "\n";
            }
    };
    using P = std::array<double, 3>;
    side([](double u, double v) { return P{2 * u, v, 1}; });
    side([](double u, double v) { return P{2 - 2 * u, v, 0}; });
    side([](double u, double v) { return P{2, v, 1 - u}; });
    side([](double u, double v) { return P{0, v, u}; });
    side([](double u, double v) { return P{2 * u, 1, 1 - v}; });
    side([](double u, double v) { return P{2 * u, 0, v}; });
    const QString path = dir + QStringLiteral("/box.obj");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(s.data(), static_cast<qint64>(s.size()));
    return path;
}

// The viewport's reading of a model file.
void reload(const QString &path)
{
    (void)read_obj_as_stage(path, {});
}

// The floor: the viewport's load of the model, then the output's text (made
// beforehand) written in one go.
void load_and_write(const QString &in, const QByteArray &output_text, const QString &out)
{
    reload(in);
    QFile dst(out);
    dst.open(QIODevice::WriteOnly);
    dst.write(output_text);
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free();
    QCoreApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    QTemporaryDir tmp;
    const int n = 409; // 6 * 409^2 = 1,003,686 faces
    const QString in = write_box(tmp.path(), n);
    const std::vector<engine::RoiRow> rois = {{0.0, 0.4, 0.3, 0.15},
                                              {0.3, 0.4, 0.2, 0.15},
                                              {0.5, 0.4, 0.3, 0.15},
                                              {0.8, 0.4, 0.2, 0.15}};
    std::vector<RoiItem> items;
    for (const auto &r : rois)
        items.emplace_back(NormRect{r[0], r[1], r[2], r[3]});
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString app_out = tmp.path() + QStringLiteral("/app.obj");
    const QString engine_out = tmp.path() + QStringLiteral("/engine.obj");
    (void)remap_box_uvs_in_application(in, app_out, items, 0);
    QByteArray output_text;
    {
        QFile f(app_out);
        f.open(QIODevice::ReadOnly);
        output_text = f.readAll();
    }
    const bool engine = engine_available();
    double load_ms = 1e300, floor_ms = 1e300, app_ms = 1e300, engine_ms = 1e300, app_unwrap = 1e300,
           handoff_ms = 1e300, app_reload_ms = 1e300, engine_reload_ms = 1e300;
    for (int r = 0; r < runs; ++r) {
        load_ms = std::min(load_ms, bench::best_ms(1, [&] { reload(in); }));
        floor_ms = std::min(floor_ms, bench::best_ms(1, [&] {
                                load_and_write(in, output_text, tmp.path() + QStringLiteral("/copy.obj"));
                            }));
        {
            UnwrapMesh mesh;
            QElapsedTimer t;
            t.start();
            (void)remap_box_uvs_in_application(in, app_out, items, 0, UnwrapChunking{}, &mesh);
            app_unwrap = std::min(app_unwrap, t.nsecsElapsed() / 1e6);
            QElapsedTimer t2;
            t2.start();
            (void)unwrap_mesh_as_stage(std::move(mesh), in, {});
            handoff_ms = std::min(handoff_ms, t2.nsecsElapsed() / 1e6);
            app_ms = std::min(app_ms, t.nsecsElapsed() / 1e6);
        }
        if (engine)
            engine_ms = std::min(engine_ms, bench::best_ms(1, [&] {
                                     UnwrapMesh mesh;
                                     (void)engine::apply_smart_uv_remapping(u8(in), u8(engine_out), rois, 0,
                                                                            mesh);
                                     (void)unwrap_mesh_as_stage(std::move(mesh), in, {});
                                 }));
        app_reload_ms = std::min(app_reload_ms, bench::best_ms(1, [&] {
                                     (void)remap_box_uvs_in_application(in, app_out, items, 0);
                                     reload(app_out);
                                 }));
        if (engine)
            engine_reload_ms = std::min(engine_reload_ms, bench::best_ms(1, [&] {
                                            (void)engine::apply_smart_uv_remapping(u8(in), u8(engine_out), rois,
                                                                                   0);
                                            reload(engine_out);
                                        }));
    }
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("box unwrap, %d faces, output %.0f MB, best of %d in turn, load %.1f\n", 6 * n * n,
                output_text.size() / 1e6, runs, load[0]);
    std::printf("  loading the model (viewport):               %9.1f ms\n", load_ms);
    std::printf("  floor (load the model, write the output):   %9.1f ms\n", floor_ms);
    if (engine)
        std::printf(
            "  engine (nodrix) + hand-off:                 %9.1f ms  ratio to floor %.2f, to the load %.2f\n",
            engine_ms, engine_ms / floor_ms, engine_ms / load_ms);
    else
        std::printf("  engine (nodrix):                            not loadable\n");
    std::printf(
        "  application's path + hand-off:              %9.1f ms  ratio to floor %.2f, to the load %.2f\n",
        app_ms, app_ms / floor_ms, app_ms / load_ms);
    std::printf("    of which the unwrap %.1f ms, the hand-off %.1f ms\n", app_unwrap, handoff_ms);
    if (engine)
        std::printf("  before, engine + reload of the file:        %9.1f ms  to the load %.2f\n",
                    engine_reload_ms, engine_reload_ms / load_ms);
    std::printf("  before, application's path + reload:        %9.1f ms  to the load %.2f\n", app_reload_ms,
                app_reload_ms / load_ms);
    return 0;
}
