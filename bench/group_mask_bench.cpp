// Composing one group mask of 20 ink members on a 4096-pixel canvas, against the
// floor: the time MuPDF needs to render those 20 members alone, one after another.
// The mask is composed with the members rendered in turn and on worker threads.

#include "core/util/memory.h"
#include "core/analysis/color_extractor.h"
#include "core/masks/member_masks.h"
#include "core/pdf/pdf_document.h"
#include "core/masks/group_mask.h"
#include "core/raster/image_ops.h"

#include "../tests/support/pdf_builder.h"
#include "core/util/parallel_for.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

using namespace zentile;

namespace {

constexpr int kMembers = 20;

// An A4 page with 20 inks, each a few filled and stroked shapes in its own colour.
QByteArray page_with_inks()
{
    test::PdfBuilder b;
    std::string content;
    for (int i = 0; i < kMembers; ++i) {
        const double r = (i % 5) / 4.0, g = ((i / 5) % 4) / 3.0, bl = (i % 3) / 2.0;
        char buf[512];
        std::snprintf(buf, sizeof buf,
                      "%.3f %.3f %.3f rg %d %d 120 80 re f %d %d m %d %d l %d %d %d %d %d %d c h f\n",
                      r, g, bl, 20 + (i % 4) * 140, 20 + (i / 4) * 160, 40 + (i % 4) * 140, 120 + (i / 4) * 160,
                      160 + (i % 4) * 140, 130 + (i / 4) * 160, 60 + (i % 4) * 140, 200 + (i / 4) * 160,
                      90 + (i % 4) * 140, 40 + (i / 4) * 160, 30 + (i % 4) * 140, 150 + (i / 4) * 160);
        content += buf;
    }
    test::PdfPageSpec page;
    page.width = 595;
    page.height = 842;
    page.content = content;
    b.add_page(page);
    return b.bytes();
}

class RenderSource : public MemberMaskSource
{
public:
    RenderSource(const ColorExtractor &ce, double dpi, bool concurrent, bool coverage = false)
        : _ce(ce), _dpi(dpi), _concurrent(concurrent), _coverage(coverage)
    {
    }
    bool concurrent() const override { return _concurrent; }
    QImage element_batch(const QStringList &ids) override { return render_elements_batch_mask(_ce, ids, _dpi); }
    QImage ink(const QString &key) override
    {
        QElapsedTimer t;
        t.start();
        QImage img = _coverage ? render_color_coverage(_ce, key.toStdString(), _dpi)
                               : render_color_mask(_ce, key.toStdString(), _dpi);
        render_ns += t.nsecsElapsed();
        return img;
    }
    QImage layer(const Json &) override { return {}; }
    std::atomic<qint64> render_ns{0};

private:
    const ColorExtractor &_ce;
    double _dpi;
    bool _concurrent;
    bool _coverage;
};

} // namespace

int main(int argc, char **argv)
{
    zentile::return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const auto doc = std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(page_with_inks()));
    const ColorExtractor ce(doc);
    Json entries = Json::array();
    for (const auto &[key, bucket] : ce.colors)
        entries.push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
    const PageBox box = doc->page_rect(0);
    // An integer DPI, as the sites use: the canvas truncates, MuPDF rounds outwards,
    // so members are resampled when fitted, as in the export.
    const int dpi = int(4096.0 * 72.0 / box.height());
    GroupMaskSite site;
    site.canvas = page_canvas_size({box.width(), box.height()}, dpi);

    double floor_ms = 1e300, one_thread_floor_ms = 1e300, total_ms = 1e300, compose_ms = 1e300, concurrent_ms = 1e300, coverage_ms = 1e300;
    QImage sequential, concurrent, coverage;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        for (const auto &[key, bucket] : ce.colors)
            (void)render_color_mask(ce, key, dpi);
        floor_ms = std::min(floor_ms, t.nsecsElapsed() / 1e6);
        {
            // The floor as earlier runs measured it: the renders' conversions on one thread.
            const OneThreadBands one;
            t.restart();
            for (const auto &[key, bucket] : ce.colors)
                (void)render_color_mask(ce, key, dpi);
            one_thread_floor_ms = std::min(one_thread_floor_ms, t.nsecsElapsed() / 1e6);
        }

        RenderSource src(ce, dpi, false);
        t.restart();
        sequential = compose_group_mask(entries, site, src);
        const double all = t.nsecsElapsed() / 1e6;
        total_ms = std::min(total_ms, all);
        compose_ms = std::min(compose_ms, all - src.render_ns / 1e6);

        RenderSource workers(ce, dpi, true);
        t.restart();
        concurrent = compose_group_mask(entries, site, workers);
        concurrent_ms = std::min(concurrent_ms, t.nsecsElapsed() / 1e6);

        RenderSource coverage_workers(ce, dpi, true, true);
        t.restart();
        coverage = compose_group_mask(entries, site, coverage_workers);
        coverage_ms = std::min(coverage_ms, t.nsecsElapsed() / 1e6);
        if (sequential.isNull() || concurrent != sequential || coverage != sequential) {
            std::fprintf(stderr, "the concurrent mask differs from the sequential one\n");
            return 1;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const QImage member = render_color_mask(ce, ce.colors.front().first, dpi);
    std::printf("group mask of %d ink members %dx%d, canvas %dx%d at %d dpi, %d threads (best of 5)\n",
                int(ce.colors.size()), member.width(), member.height(), site.canvas.width(), site.canvas.height(),
                dpi, QThread::idealThreadCount());
    std::printf("  render members alone (floor): %9.1f ms\n", floor_ms);
    std::printf("  ... conversions on one thread:%9.1f ms   (the floor of earlier runs)\n", one_thread_floor_ms);
    std::printf("  render + compose, in turn:    %9.1f ms   ratio to floor %.3f\n", total_ms, total_ms / floor_ms);
    std::printf("  compose alone (fit+combine):  %9.1f ms   ratio to floor %.3f\n", compose_ms, compose_ms / floor_ms);
    std::printf("  render + compose, workers:    %9.1f ms   ratio to floor %.3f\n", concurrent_ms,
                concurrent_ms / floor_ms);
    std::printf("  ... members as coverage only: %9.1f ms   ratio to floor %.3f\n", coverage_ms,
                coverage_ms / floor_ms);
    std::printf("  workers against the floor of earlier runs: ratio %.3f, coverage only %.3f\n",
                concurrent_ms / one_thread_floor_ms, coverage_ms / one_thread_floor_ms);
    std::printf("  peak resident memory:         %9.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
