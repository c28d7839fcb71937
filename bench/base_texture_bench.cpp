// The base texture at 4096 px wide (page render with the cut lines hidden, RGBA PNG
// written) against MuPDF's render of the same page at the same resolution, on every
// file of ../shared/fixtures/pdf; and the PNG encoding of that texture through the
// program's encoder against Qt's writer at its default and at its fastest setting.
// Also the texture of a label region (the central half of the page's sides) for a
// cylindrical product, against MuPDF's render of the page at that region's resolution.
// base_texture_bench [runs]   (default 3; best of runs for each figure, the renders in
// turn; under the application's allocator setting)
// ZT_BENCH_PROFILE=<file name> exports that file's base texture 50 times alone, for a
// profiler.

#include "bench_timing.h"

#include "core/analysis/ai_extractor.h"
#include "core/export/base_texture.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_ops.h"
#include "core/raster/png_encoder.h"
#include "core/raster/raster_rules.h"
#include "core/util/log.h"
#include "core/util/memory.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace zentile;

namespace {

QByteArray qt_png(const QImage &img, int quality)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "PNG");
    w.setQuality(quality);
    w.write(img);
    return out;
}

// The system's load average over the last minute, or -1.
double load_average()
{
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does, for MuPDF's renders too
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir tmp;
    const QDir dir(QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf"));
    if (const QByteArray profiled = qgetenv("ZT_BENCH_PROFILE"); !profiled.isEmpty()) {
        AIExtractor ex(dir.absoluteFilePath(QString::fromUtf8(profiled)));
        const QString out = tmp.path() + QStringLiteral("/base.png");
        std::printf("%s: %.1f ms\n", profiled.constData(),
                    bench::best_ms(50, [&] { export_base_texture(ex, std::nullopt, 4096, out); }));
        return 0;
    }
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        try {
            AIExtractor ex(info.absoluteFilePath());
            const PageBox box = ex.doc->page_rect(0);
            const PageSize page{box.width(), box.height()};
            const int dpi = export_base_dpi(4096, page, NormRect{0.0, 0.0, 1.0, 1.0});
            const QString out = tmp.path() + QStringLiteral("/base.png");
            // in turn, one run of each per round
            double mupdf = 1e300, base = 1e300, as_image = 1e300, in_memory = 1e300;
            for (int r = 0; r < runs; ++r) {
                mupdf = std::min(mupdf,
                                 bench::best_ms(1, [&] { (void)render_page_pixmap(*ex.doc, dpi, false); }));
                base = std::min(base,
                                bench::best_ms(1, [&] { export_base_texture(ex, std::nullopt, 4096, out); }));
                as_image = std::min(as_image,
                                    bench::best_ms(1, [&] { (void)render_page(*ex.doc, dpi, false); }));
                in_memory = std::min(in_memory, bench::best_ms(1, [&] {
                                         (void)render_base_texture(ex, std::nullopt, 4096);
                                     }));
            }
            std::printf("%-32s base texture %6.0f ms, MuPDF render %6.0f ms, ratio %.2f "
                        "(in memory %.0f ms, page as QImage %.0f ms; load %.1f)\n",
                        qPrintable(info.fileName()), base, mupdf, base / mupdf, in_memory, as_image,
                        load_average());
            // A label region (the central half of each side) for a cylindrical product:
            // the page drawn at twice the resolution, cut and widened.
            const NormRect label{0.25, 0.25, 0.5, 0.5};
            const int label_dpi = export_base_dpi(4096, page, label);
            double label_mupdf = 1e300, label_base = 1e300;
            for (int r = 0; r < runs; ++r) {
                label_mupdf = std::min(label_mupdf, bench::best_ms(1, [&] {
                                           (void)render_page_pixmap(*ex.doc, label_dpi, false);
                                       }));
                label_base = std::min(label_base, bench::best_ms(1, [&] {
                                          export_base_texture(ex, label, 4096, out,
                                                              QStringLiteral("Cylindrical"));
                                      }));
            }
            std::printf("%-32s   label region, cylindrical: base texture %6.0f ms, MuPDF render %6.0f ms, "
                        "ratio %.2f\n",
                        "", label_base, label_mupdf, label_base / label_mupdf);
            const QImage rgba = to_rgba(render_base_texture(ex, std::nullopt, 4096));
            QByteArray ours, q_default, q_fast;
            const double t_ours = bench::best_ms(runs, [&] { ours = encode_png(rgba); });
            const double t_default = bench::best_ms(runs, [&] { q_default = qt_png(rgba, -1); });
            const double t_fast = bench::best_ms(runs, [&] { q_fast = qt_png(rgba, 90); });
            std::printf("%-32s   PNG %dx%d: ours %5.0f ms (%6lld KB), Qt default %5.0f ms (%6lld KB), "
                        "Qt quality 90 %5.0f ms (%6lld KB)\n",
                        "", rgba.width(), rgba.height(), t_ours, qlonglong(ours.size() / 1024), t_default,
                        qlonglong(q_default.size() / 1024), t_fast, qlonglong(q_fast.size() / 1024));
        } catch (const std::exception &e) {
            std::printf("%-32s skipped: %s\n", qPrintable(info.fileName()), e.what());
        }
    }
    return 0;
}
