// Readers against hostile sizes: the export's and the viewport's OBJ readers on one
// 16 MB line and on a model of 1 million faces, each interleaved with reading the
// same file alone (the floor); then the USD reference bombs, each opened in a child
// process of its own for its time and peak memory.
// Usage: reader_limits_bench [runs]   (the child form: reader_limits_bench --open FILE)

#include "core/geometry/obj_reader.h"
#include "core/geometry/thumbnail_frame.h"
#include "core/geometry/viewport_model.h"
#include "core/usd/usd_error.h"
#include "core/usd/usd_stage.h"
#include "core/util/log.h"
#include "core/util/memory.h"

#include "bench_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace zentile;

namespace {

void write_file(const QString &path, const std::string &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// One face line of 16 MB after three points.
std::string long_line_obj()
{
    std::string s = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    while (s.size() < (std::size_t(16) << 20))
        s += " 1 2 3";
    return s + "\n";
}

// A grid of quads: 1001 x 1001 points, 1 million faces with texture numbers.
std::string million_face_obj()
{
    const int side = 1001;
    std::string s;
    s.reserve(std::size_t(64) << 20);
    char buf[96];
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int n = std::snprintf(buf, sizeof buf, "v %.4f %.4f 0\nvt %.4f %.4f\n", x * 0.01, y * 0.01,
                                        x / double(side - 1), y / double(side - 1));
            s.append(buf, std::size_t(n));
        }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            const int n = std::snprintf(buf, sizeof buf, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
            s.append(buf, std::size_t(n));
        }
    return s;
}

// Prims that each pull in the next level twice, over 26 levels: in the prim index
// (L_i and M_i both reference L_i+1 and M_i+1) or in the namespace (two children
// referencing the next level).
std::string bomb(bool in_namespace)
{
    std::string s = "#usda 1.0\n(\n    defaultPrim = \"L0\"\n)\n\n";
    for (int i = 0; i < 26; ++i) {
        const std::string n = std::to_string(i + 1);
        if (in_namespace) {
            s += "def Xform \"L" + std::to_string(i) +
                 "\"\n{\n    def Xform \"a\" (\n        references = </L" + n +
                 ">\n    )\n    {\n    }\n    def Xform \"b\" (\n        references = </L" + n +
                 ">\n    )\n    {\n    }\n}\n\n";
        } else {
            for (const char *p : {"L", "M"})
                s += std::string("def Xform \"") + p + std::to_string(i) +
                     "\" (\n    prepend references = [</L" + n + ">, </M" + n +
                     ">]\n)\n{\n    double size = " + std::to_string(i) + "\n}\n\n";
        }
    }
    for (const char *p : {"L", "M"})
        s += std::string("def Mesh \"") + p +
             "26\"\n{\n    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
             "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n}\n";
    return s;
}

// The peak resident memory of this process, in MB.
double peak_mb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double read_alone_ms(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    std::string chunk(1 << 16, '\0');
    std::size_t total = 0;
    for (qint64 n; (n = f.read(chunk.data(), qint64(chunk.size()))) > 0;)
        total += std::size_t(n);
    return double(total);
}

void compare_obj(const char *name, const QString &path, int runs)
{
    double floor = 1e300, exporter = 1e300, viewport = 1e300, thumbnail = 1e300;
    for (int r = 0; r < runs; ++r) {
        floor = std::min(floor, bench::best_ms(1, [&] { (void)read_alone_ms(path); }));
        exporter = std::min(exporter, bench::best_ms(1, [&] { (void)_parse_full_obj_for_usd(path); }));
        viewport = std::min(viewport, bench::best_ms(1, [&] {
                                try {
                                    (void)read_obj_as_stage(path, {});
                                } catch (const std::exception &) {
                                }
                            }));
        thumbnail = std::min(thumbnail,
                             bench::best_ms(1, [&] { (void)read_thumbnail_obj(path, std::nullopt); }));
    }
    std::printf("%-18s file read alone %7.1f ms   export reader %7.1f ms   viewport reader %7.1f ms   "
                "thumbnail reader %7.1f ms\n",
                name, floor, exporter, viewport, thumbnail);
}

// A USD layer of n meshes, one textured triangle each.
std::string many_meshes(int n)
{
    std::string s = "#usda 1.0\n";
    for (int i = 0; i < n; ++i)
        s += "def Mesh \"M" + std::to_string(i) +
             "\" {\n    point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
             "    int[] faceVertexCounts = [3]\n    int[] faceVertexIndices = [0, 1, 2]\n"
             "    texCoord2f[] primvars:st = [(0, 0), (1, 0), (0, 1)] ( interpolation = \"faceVarying\" )\n"
             "    int[] primvars:st:indices = [0, 1, 2]\n}\n";
    return s;
}

int open_child(const QString &path)
{
    QElapsedTimer t;
    t.start();
    std::string outcome = "opened";
    try {
        (void)UsdStage::open(path);
    } catch (const UsdError &e) {
        outcome = e.what();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%.1f ms, peak %.0f MB: %s\n", ms, peak_mb(), outcome.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zentile::return_large_buffers_on_free(); // as the application does
    set_log_sink([](const std::string &) {});
    if (argc == 3 && std::string(argv[1]) == "--open")
        return open_child(QString::fromLocal8Bit(argv[2]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QString line = dir.filePath(QStringLiteral("long_line.obj"));
    const QString grid = dir.filePath(QStringLiteral("million_faces.obj"));
    write_file(line, long_line_obj());
    write_file(grid, million_face_obj());
    compare_obj("16 MB single line", line, runs);
    compare_obj("1M-face model", grid, runs);

    // The viewport's extraction: time per mesh stays flat as the meshes grow.
    for (const int n : {2000, 8000, 32000}) {
        const QString path = dir.filePath(QStringLiteral("meshes_%1.usda").arg(n));
        write_file(path, many_meshes(n));
        ViewportModel m;
        m.load_usd(path);
        const double ms = bench::best_ms(runs, [&] { m.extract_mesh_data(); });
        std::printf("viewport extraction of %d meshes: %.1f ms (%.2f us per mesh)\n", n, ms, ms * 1000.0 / n);
    }

    for (const bool ns : {false, true}) {
        const QString path = dir.filePath(ns ? QStringLiteral("bomb_namespace.usda")
                                             : QStringLiteral("bomb_index.usda"));
        const std::string text = bomb(ns);
        write_file(path, text);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), path});
        child.waitForFinished(-1);
        std::printf("USD bomb (%s, %zu bytes): %s\n", ns ? "namespace" : "prim index", text.size(),
                    child.readAllStandardOutput().trimmed().constData());
    }
    return 0;
}
