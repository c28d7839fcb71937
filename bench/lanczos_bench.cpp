// Lanczos resampling of a 4096 x 4096 image: this program's resize against Pillow's
// LANCZOS on the same image (Pillow run by /usr/bin/python3, timed inside Python).

#include "core/raster/image_ops.h"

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
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace zentile;

namespace {

const char *kPillowScript = R"(
import sys, time
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
w, h = int(sys.argv[2]), int(sys.argv[3])
best = 1e300
for _ in range(int(sys.argv[4])):
    t = time.perf_counter(); im.resize((w, h), Image.LANCZOS); best = min(best, time.perf_counter() - t)
print(best * 1000.0)
if len(sys.argv) > 5:
    im.resize((w, h), Image.LANCZOS).save(sys.argv[5])
)";

} // namespace

int main(int argc, char **argv)
{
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
    std::printf("Lanczos resize of a 4096 x 4096 image (best of 3), %u hardware threads\n",
                std::max(1u, std::thread::hardware_concurrency()));
    std::printf("%-16s %12s %12s %10s\n", "case", "zentile ms", "Pillow ms", "ratio");
    for (const Case &c : cases) {
        const double ours = bench::best_ms(3, [&] { (void)resize_lanczos(*c.img, c.size); });
        QProcess py;
        const QString pil_out = QDir(tmp.path()).filePath(QStringLiteral("pil.png"));
        QFile::remove(pil_out);
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kPillowScript), *c.file,
                  QString::number(c.size.width()), QString::number(c.size.height()), QStringLiteral("3"),
                  pil_out});
        double pil = -1;
        if (py.waitForFinished(600000) && py.exitCode() == 0)
            pil = QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble();
        if (pil > 0) {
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
            std::printf("%-16s %12.1f %12.1f %10.3f   max sample difference %d\n", c.name, ours, pil,
                        ours / pil, max_diff);
        } else
            std::printf("%-16s %12.1f %12s %10s  (Pillow unavailable: %s)\n", c.name, ours, "-", "-",
                        py.readAllStandardError().constData());
    }
    return 0;
}
