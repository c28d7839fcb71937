// Reading a Radiance environment (venice_sunset_1k.hdr, 1024 x 512, run-length) as a
// ratio to reading the file's bytes alone. Every side runs in turn in each round,
// under the application's allocator setting (--default-allocator: the C library's own).
// Usage: hdr_read_bench [file] [runs] [--default-allocator]

#include "bench_timing.h"

#include "core/hdr/radiance_hdr.h"
#include "core/util/huge_pages.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char **argv)
{
    const bool default_allocator = zentile::bench::take_flag(argc, argv, "--default-allocator");
    if (!default_allocator)
        zentile::return_large_buffers_on_free(); // as the application does
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 && *argv[1]
                             ? QString::fromLocal8Bit(argv[1])
                             : QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/hdr/venice_sunset_1k.hdr");
    const int runs = argc > 2 ? std::atoi(argv[2]) : 50;
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "missing %s\n", qPrintable(path));
        return 1;
    }
    const auto first = zentile::_parse_radiance_hdr(path);
    if (!first) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const std::size_t values = first->rgb.size();
    qint64 bytes = 0;
    int width = 0;
    zentile::bench::Fastest floor_ms, fill_ms, read_ms, alone_ms;
    for (int r = 0; r < runs; ++r) {
        // the file read in one piece into memory allocated as the reader does
        floor_ms.run([&] {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return;
            const zentile::ScratchBytes whole(std::size_t(f.size()));
            bytes = f.read(whole.data(), f.size());
        });
        // What any reader must at least do besides reading: write every value of a new
        // float array once (as the reader allocates it).
        fill_ms.run([&] {
            std::vector<float, zentile::UninitAllocator<float>> out(values);
            zentile::prefer_huge_pages(out.data(), out.size() * sizeof(float));
            std::fill(out.begin(), out.end(), 1.0f);
            volatile float sink = out[out.size() / 2];
            (void)sink;
        });
        read_ms.run([&] {
            const auto img = zentile::_parse_radiance_hdr(path);
            width = img ? img->width : 0;
        });
        // The same read with the caller alone: what the threads add.
        alone_ms.run([&] {
            const zentile::OneThreadBands alone;
            const auto img = zentile::_parse_radiance_hdr(path);
            width = img ? img->width : 0;
        });
    }
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    const int threads = int(zentile::hardware_threads());
    std::printf("file %s (%lld bytes, %d x %d)\n", qPrintable(path), static_cast<long long>(bytes), width,
                first->height);
    std::printf("%s allocator, best of %d in turn, load average %.1f\n",
                default_allocator ? "C library's default" : "application's", runs, load);
    std::printf("bytes alone: %.3f ms, Radiance read: %.3f ms, ratio %.2f\n", floor_ms.ms, read_ms.ms,
                read_ms.ms / floor_ms.ms);
    std::printf("writing a new %zu-float array alone: %.3f ms (bytes + array: ratio %.2f)\n", values,
                fill_ms.ms, read_ms.ms / (floor_ms.ms + fill_ms.ms));
    std::printf("on one thread: %.3f ms, ratio %.2f (%d threads: %.2fx faster)\n", alone_ms.ms,
                alone_ms.ms / floor_ms.ms, threads, alone_ms.ms / read_ms.ms);
    return width > 0 ? 0 : 1;
}
