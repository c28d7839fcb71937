// Box unwrap of a 1-million-face box mesh through the engine and through the
// application's own path, each as a ratio to the floor: reading the same OBJ text
// and writing it out again without remapping.

#include "core/engine/engine_loader.h"
#include "core/engine/nodrix_engine.h"
#include "core/geometry/box_unwrap_remapper.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include "bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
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
                s += "v " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
                ++next;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const int a = base + j * (n + 1) + i;
                s += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 2)
                    + " " + std::to_string(a + n + 1) + "\n";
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

// The floor: read the text line by line and write every line out again.
void copy_obj(const QString &in, const QString &out)
{
    QFile src(in), dst(out);
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    const QByteArray all = src.readAll();
    QByteArray buf;
    buf.reserve(all.size());
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype nl = all.indexOf('\n', start);
        if (nl < 0)
            nl = all.size();
        buf.append(all.constData() + start, nl - start);
        buf.append('\n');
        start = nl + 1;
    }
    dst.write(buf);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    QTemporaryDir tmp;
    const int n = 409;   // 6 * 409^2 = 1,003,686 faces
    const QString in = write_box(tmp.path(), n);
    const std::vector<engine::RoiRow> rois = {
        {0.0, 0.4, 0.3, 0.15}, {0.3, 0.4, 0.2, 0.15}, {0.5, 0.4, 0.3, 0.15}, {0.8, 0.4, 0.2, 0.15}};
    std::vector<RoiItem> items;
    for (const auto &r : rois)
        items.emplace_back(NormRect{r[0], r[1], r[2], r[3]});
    const int runs = 3;

    const double floor_ms = bench::best_ms(runs, [&] { copy_obj(in, tmp.path() + QStringLiteral("/copy.obj")); });
    const double app_ms = bench::best_ms(runs, [&] {
        (void)remap_box_uvs_in_application(in, tmp.path() + QStringLiteral("/app.obj"), items, 0);
    });
    std::printf("box unwrap, %d faces, best of %d\n", 6 * n * n, runs);
    std::printf("  floor (read + write the OBJ text): %9.1f ms\n", floor_ms);
    if (engine_available()) {
        const double engine_ms = bench::best_ms(runs, [&] {
            (void)engine::apply_smart_uv_remapping(u8(in), u8(tmp.path() + QStringLiteral("/engine.obj")), rois, 0);
        });
        std::printf("  engine (nodrix):                   %9.1f ms  ratio %.2f\n", engine_ms, engine_ms / floor_ms);
    } else {
        std::printf("  engine (nodrix):                   not loadable\n");
    }
    std::printf("  application's own path:            %9.1f ms  ratio %.2f\n", app_ms, app_ms / floor_ms);
    return 0;
}
