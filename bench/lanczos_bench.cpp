// Lanczos resampling of a 4096 x 4096 image: this program's resize against Pillow's
// LANCZOS on the same image (Pillow run by /usr/bin/python3 in a child process, timed
// inside Python), one run of each in turn per round, under the application's
// allocator setting.

#include "core/raster/image_ops.h"
#include "core/util/memory.h"

#include "bench_peer.h"
#include "bench_timing.h"

#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace zentile;

namespace {

// Each line "file<TAB>width<TAB>height[<TAB>output]" resizes the file's image (loaded
// once) and answers the milliseconds it took; with an output, the result is saved there.
const char *kPillowScript = R"(
import sys, time
from PIL import Image
images = {}
print("ready", flush=True)
for line in sys.stdin:
    f, w, h, *out = line.rstrip("\n").split("\t")
    im = images.get(f)
    if im is None:
        im = images[f] = Image.open(f)
        im.load()
    t = time.perf_counter()
    r = im.resize((int(w), int(h)), Image.LANCZOS)
    t = time.perf_counter() - t
    if out:
        r.save(out[0])
    print(t * 1000.0, flush=True)
)";

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    QCoreApplication app(argc, argv);
    QImageReader::setAllocationLimit(0);
    const int side = 4096;
    std::mt19937 rng(7);
    QImage src(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y) {
        uchar *p = src.scanLine(y);
        for (int x = 0; x < side * 3; ++x)
            p[x] = uchar((x / 3 + y) & 0xFF) ^ uchar(rng() & 0x1F);
    }
    QTemporaryDir tmp;
    const QString png = QDir(tmp.path()).filePath(QStringLiteral("src.png"));
    const QImage grey = to_grey(src);
    const QString grey_png = QDir(tmp.path()).filePath(QStringLiteral("grey.png"));
    if (!src.save(png) || !grey.save(grey_png)) {
        std::fprintf(stderr, "cannot write the test images\n");
        return 1;
    }

    struct Case
    {
        const char *name;
        const QImage *img;
        const QString *file;
        QSize size;
    };
    const Case cases[] = {{"RGB 4096->2048", &src, &png, {2048, 2048}},
                          {"RGB 4096->1000", &src, &png, {1000, 1000}},
                          {"RGB 4096->8192", &src, &png, {8192, 8192}},
                          {"L   4096->2048", &grey, &grey_png, {2048, 2048}}};
    bench::Peer pillow(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QString::fromUtf8(kPillowScript)});
    std::printf("Lanczos resize of a 4096 x 4096 image (best of 3, in turn with Pillow), %u hardware threads\n",
                std::max(1u, std::thread::hardware_concurrency()));
    if (!pillow.ok())
        std::printf("Pillow unavailable: %s\n", pillow.errors().constData());
    std::printf("%-16s %12s %12s %10s\n", "case", "zentile ms", "Pillow ms", "ratio");
    for (const Case &c : cases) {
        const QByteArray request = c.file->toUtf8() + '\t' + QByteArray::number(c.size.width()) + '\t' +
                                   QByteArray::number(c.size.height());
        bench::Fastest ours;
        double pil = 1e300;
        for (int r = 0; r < 3; ++r) {
            ours.run([&] { (void)resize_lanczos(*c.img, c.size); });
            const QByteArray answer = pillow.run(request);
            if (!answer.isEmpty())
                pil = std::min(pil, answer.toDouble());
        }
        const QString pil_out = QDir(tmp.path()).filePath(QStringLiteral("pil.png"));
        QFile::remove(pil_out);
        if (pillow.ok() && !pillow.run(request + '\t' + pil_out.toUtf8()).isEmpty() && pil < 1e300) {
            // How far the two results are apart, per sample.
            const QImage mine = resize_lanczos(*c.img, c.size);
            const QImage theirs = to_data_format(QImage(pil_out));
            int max_diff = -1;
            if (theirs.size() == mine.size() && theirs.format() == mine.format()) {
                max_diff = 0;
                const int bytes = mine.width() * (mine.format() == QImage::Format_Grayscale8 ? 1 : 3);
                for (int y = 0; y < mine.height(); ++y)
                    for (int x = 0; x < bytes; ++x)
                        max_diff = std::max(max_diff, std::abs(int(mine.constScanLine(y)[x]) -
                                                               int(theirs.constScanLine(y)[x])));
            }
            std::printf("%-16s %12.1f %12.1f %10.3f   max sample difference %d\n", c.name, ours.ms, pil,
                        ours.ms / pil, max_diff);
        } else
            std::printf("%-16s %12.1f %12s %10s\n", c.name, ours.ms, "-", "-");
    }
    double load = -1;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("application's allocator, load average %.1f\n", load);
    return 0;
}
