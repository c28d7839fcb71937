// Reading a Radiance environment (venice_sunset_1k.hdr, 1024 x 512, run-length) as a
// ratio to reading the file's bytes alone.

#include "bench_timing.h"

#include "core/hdr/radiance_hdr.h"
#include "core/util/parallel_for.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/hdr/venice_sunset_1k.hdr");
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "missing %s\n", qPrintable(path));
        return 1;
    }
    qint64 bytes = 0;
    const double floor_ms = zentile::bench::best_ms(runs, [&] {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll().size();
    });
    // What any reader must at least do besides reading: write every value of the
    // float array once.
    const double fill_ms = zentile::bench::best_ms(runs, [&] {
        std::vector<float, zentile::UninitAllocator<float>> out(1024 * 512 * 3);
        std::fill(out.begin(), out.end(), 1.0f);
        volatile float sink = out[out.size() / 2];
        (void)sink;
    });
    int width = 0;
    const double read_ms = zentile::bench::best_ms(runs, [&] {
        const auto img = zentile::_parse_radiance_hdr(path);
        width = img ? img->width : 0;
    });
    // The same read with the caller alone: what the threads add.
    const int threads = int(zentile::hardware_threads());
    const double alone_ms = zentile::bench::best_ms(runs, [&] {
        const zentile::OneThreadBands alone;
        const auto img = zentile::_parse_radiance_hdr(path);
        width = img ? img->width : 0;
    });
    std::printf("file %s (%lld bytes, width %d)\n", qPrintable(path), static_cast<long long>(bytes), width);
    std::printf("bytes alone: %.3f ms, Radiance read: %.3f ms, ratio %.2f (best of %d)\n", floor_ms, read_ms,
                read_ms / floor_ms, runs);
    std::printf("writing a 1024 x 512 x 3 float array alone: %.3f ms (bytes + array: ratio %.2f)\n", fill_ms,
                read_ms / (floor_ms + fill_ms));
    std::printf("on one thread: %.3f ms, ratio %.2f (%d threads: %.2fx faster)\n", alone_ms,
                alone_ms / floor_ms, threads, alone_ms / read_ms);
    return width > 0 ? 0 : 1;
}
