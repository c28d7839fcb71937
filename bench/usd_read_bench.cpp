// Reading a USDA mesh of 1 million points: the USD layer against the floor (the
// same numbers as plain text through std::from_chars) and against tinyusdz (node, in
// a child process whose runs go in turn with ours). Every side runs in turn in each
// round, under the application's allocator setting (--default-allocator: the C
// library's own).
// Usage: usd_read_bench [points] [runs] [--no-tinyusdz] [--default-allocator]

#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/util/huge_pages.h"
#include "core/util/memory.h"

#include "bench_peer.h"
#include "bench_timing.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace zentile;

namespace {

void put_fixed6(std::string &s, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    s.append(buf, r.ptr);
}

void put_int(std::string &s, long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

struct Files
{
    std::string usda;
    std::string plain; // points, counts, indices, st: one number after another
    std::size_t points = 0, counts = 0, indices = 0, uvs = 0;
};

// A grid of side x side points with quads, per-point st, in the export's USDA form.
Files make_files(std::size_t n_points)
{
    std::size_t side = 1;
    while (side * side < n_points)
        ++side;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.001, 0.001);
    std::vector<double> pts;
    pts.reserve(side * side * 3);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            pts.push_back(double(x) / double(side) + jitter(rng));
            pts.push_back(double(y) / double(side) + jitter(rng));
            pts.push_back(jitter(rng) * 100.0);
        }
    Files f;
    f.points = side * side;
    std::string counts, indices, points, st;
    std::string pc, pi, pp, ps; // plain text forms
    for (std::size_t y = 0; y + 1 < side; ++y)
        for (std::size_t x = 0; x + 1 < side; ++x) {
            const long a = long(y * side + x), b = a + 1, c = a + long(side) + 1, d = a + long(side);
            for (const long v : {a, b, c, d}) {
                if (!indices.empty())
                    indices += ", ";
                put_int(indices, v);
                put_int(pi, v);
                pi += ' ';
            }
            if (!counts.empty())
                counts += ", ";
            counts += '4';
            pc += "4 ";
            ++f.counts;
            f.indices += 4;
        }
    for (std::size_t i = 0; i < f.points; ++i) {
        if (i)
            points += ", ";
        points += '(';
        for (int k = 0; k < 3; ++k) {
            if (k)
                points += ", ";
            put_fixed6(points, pts[i * 3 + std::size_t(k)]);
            put_fixed6(pp, pts[i * 3 + std::size_t(k)]);
            pp += ' ';
        }
        points += ')';
        if (i)
            st += ", ";
        st += '(';
        put_fixed6(st, pts[i * 3]);
        st += ", ";
        put_fixed6(st, pts[i * 3 + 1]);
        st += ')';
        put_fixed6(ps, pts[i * 3]);
        ps += ' ';
        put_fixed6(ps, pts[i * 3 + 1]);
        ps += ' ';
    }
    f.uvs = f.points;
    f.usda = "#usda 1.0\n(\n    defaultPrim = \"mesh_0\"\n    upAxis = \"Y\"\n    metersPerUnit = 1\n)\n\n"
             "def Mesh \"mesh_0\"\n{\n    int[] faceVertexCounts = [" +
             counts +
             "]\n"
             "    int[] faceVertexIndices = [" +
             indices +
             "]\n"
             "    point3f[] points = [" +
             points +
             "]\n"
             "    uniform token subdivisionScheme = \"none\"\n"
             "        texCoord2f[] primvars:st = [" +
             st +
             "] (\n"
             "            interpolation = \"vertex\"\n        )\n}\n";
    f.plain = pp + "\n" + pc + "\n" + pi + "\n" + ps + "\n";
    return f;
}

// The floor: the numbers of the plain file parsed with from_chars, floats via double
// as the reader does, into arrays allocated as the reader allocates them.
void parse_plain(std::string_view text, const Files &f)
{
    const char *p = text.data(), *end = p + text.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == '\n'))
            ++p;
    };
    std::vector<float> points, uvs;
    std::vector<int> counts, indices;
    reserve_large(points, f.points * 3);
    reserve_large(counts, f.counts);
    reserve_large(indices, f.indices);
    reserve_large(uvs, f.uvs * 2);
    auto reals = [&](std::vector<float> &out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            skip();
            double d = 0;
            p = std::from_chars(p, end, d).ptr;
            out.push_back(float(d));
        }
    };
    auto ints = [&](std::vector<int> &out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            skip();
            int v = 0;
            p = std::from_chars(p, end, v).ptr;
            out.push_back(v);
        }
    };
    reals(points, f.points * 3);
    ints(counts, f.counts);
    ints(indices, f.indices);
    reals(uvs, f.uvs * 2);
    if (points.size() != f.points * 3 || uvs.size() != f.uvs * 2)
        std::fprintf(stderr, "plain read came short\n");
}

// The file read in one piece into memory allocated as the reader does.
void read_plain(const QString &path, const Files &f)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const ScratchBytes bytes(std::size_t(file.size()));
    const qint64 got = file.read(bytes.data(), file.size());
    parse_plain(std::string_view(bytes.data(), std::size_t(std::max<qint64>(got, 0))), f);
}

void take_mesh(const UsdStagePtr &stage, const Files &f)
{
    UsdGeomMesh mesh(*stage->get_prim_at_path("/mesh_0"));
    const auto pts = mesh.get_points();
    const auto idx = mesh.get_face_vertex_indices();
    const auto st = mesh.get_primvar2("st");
    if (!pts || pts->size() != f.points * 3 || !idx || idx->size() != f.indices || !st)
        std::fprintf(stderr, "USDA read came short\n");
}

void read_usda(const QString &path, const Files &f)
{
    take_mesh(UsdStage::open(path), f);
}

} // namespace

int main(int argc, char **argv)
{
    const bool default_allocator = bench::take_flag(argc, argv, "--default-allocator");
    if (!default_allocator)
        return_large_buffers_on_free(); // as the application does
    const bool with_tinyusdz = !bench::take_flag(argc, argv, "--no-tinyusdz");
    QCoreApplication app(argc, argv);
    const std::size_t n = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    QTemporaryDir dir;
    const Files f = make_files(n);
    const QString usda = dir.filePath(QStringLiteral("mesh.usda"));
    const QString plain = dir.filePath(QStringLiteral("mesh.txt"));
    for (const auto &[path, text] : {std::pair{usda, &f.usda}, std::pair{plain, &f.plain}}) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(text->data(), qint64(text->size())) != qint64(text->size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("mesh: %zu points, %zu faces, %zu face-vertex indices, %zu st values\n", f.points, f.counts,
                f.indices, f.uvs);
    std::printf("files: USDA %.1f MB, plain numbers %.1f MB\n", double(f.usda.size()) / 1e6,
                double(f.plain.size()) / 1e6);
    read_usda(usda, f); // warm the page cache
    read_plain(plain, f);

    // tinyusdz reads the file's bytes from memory, one layer parse and one full load
    // per round
    std::unique_ptr<bench::Peer> tinyusdz;
    QString tinyusdz_note;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (!with_tinyusdz) {
        tinyusdz_note = QStringLiteral("not run (--no-tinyusdz)");
    } else if (node.isEmpty()) {
        tinyusdz_note = QStringLiteral("skipped (node is not installed)");
    } else {
        tinyusdz = std::make_unique<bench::Peer>(
            node, QStringList{QStringLiteral(ZENTILE_BENCH_DIR "/tinyusdz_read_time.cjs"), usda});
        if (!tinyusdz->ok())
            tinyusdz_note = QStringLiteral("failed: ") + QString::fromUtf8(tinyusdz->errors());
    }
    const auto grab = [](const QByteArray &answer, const char *key) {
        const int at = answer.indexOf(key);
        const int b = at < 0 ? -1 : answer.indexOf("\"ms\":", at);
        return b < 0 ? -1.0 : answer.mid(b + 5).split('}').first().toDouble();
    };

    bench::Fastest floor_ms, ours_ms, floor_mem_ms, ours_mem_ms, layer_ms, full_ms;
    for (int i = 0; i < runs; ++i) {
        floor_ms.run([&] { read_plain(plain, f); });
        ours_ms.run([&] { read_usda(usda, f); });
        floor_mem_ms.run([&] { parse_plain(f.plain, f); });
        ours_mem_ms.run([&] { take_mesh(UsdStage::open_from_text(f.usda, "mesh.usda"), f); });
        if (tinyusdz && tinyusdz->ok()) {
            const QByteArray answer = tinyusdz->run();
            const double layer = grab(answer, "\"layer\""), full = grab(answer, "\"full\"");
            if (layer > 0 && full > 0) {
                layer_ms.ms = std::min(layer_ms.ms, layer);
                full_ms.ms = std::min(full_ms.ms, full);
            } else {
                tinyusdz_note = QStringLiteral("failed: ") + QString::fromUtf8(answer + tinyusdz->errors());
            }
        }
    }
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("%s allocator, best of %d in turn, load average %.1f\n",
                default_allocator ? "C library's default" : "application's", runs, load);
    std::printf("floor (plain text, from_chars), file:    %8.1f ms\n", floor_ms.ms);
    std::printf("USD layer (UsdStage::open), file:        %8.1f ms   ratio to floor %.2f\n", ours_ms.ms,
                ours_ms.ms / floor_ms.ms);
    std::printf("floor, text in memory:                   %8.1f ms\n", floor_mem_ms.ms);
    std::printf("USD layer (open_from_text), in memory:   %8.1f ms   ratio to floor %.2f\n", ours_mem_ms.ms,
                ours_mem_ms.ms / floor_mem_ms.ms);
    if (!tinyusdz_note.isEmpty() || layer_ms.ms > 1e299) {
        std::printf("tinyusdz: %s\n", qPrintable(tinyusdz_note));
        return 0;
    }
    std::printf("tinyusdz (node, wasm; bytes in memory):\n");
    std::printf("tinyusdz layer parse:           %8.1f ms   ratio to the floor in memory %.2f, to ours %.2f\n",
                layer_ms.ms, layer_ms.ms / floor_mem_ms.ms, layer_ms.ms / ours_mem_ms.ms);
    std::printf("tinyusdz full load:             %8.1f ms   ratio to the floor in memory %.2f, to ours %.2f\n",
                full_ms.ms, full_ms.ms / floor_mem_ms.ms, full_ms.ms / ours_mem_ms.ms);
    return 0;
}
