// Composing one group mask of 20 ink members on a 4096-pixel canvas, against the
// floor: MuPDF rendering those 20 members in one pass (the page that holds them, at
// the same resolution). Ours: the members drawn over their own boxes as coverage,
// fitted and lightened where they lie, in the export's setting (one member ahead)
// and the previews' (six in flight); also the whole-page member renders of before.
// Every variant runs in turn in each round, under the application's allocator
// setting; the masks are checked equal.

#include "core/util/memory.h"
#include "core/analysis/color_extractor.h"
#include "core/masks/mask_sites.h"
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
#include <cstdlib>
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
                      "%.3f %.3f %.3f rg %d %d 120 80 re f %d %d m %d %d l %d %d %d %d %d %d c h f\n", r, g, bl,
                      20 + (i % 4) * 140, 20 + (i / 4) * 160, 40 + (i % 4) * 140, 120 + (i / 4) * 160,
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
    enum class Kind { Whole, Coverage, Placed };
    RenderSource(const ColorExtractor &ce, double dpi, bool concurrent, Kind kind)
        : _ce(ce), _dpi(dpi), _concurrent(concurrent), _kind(kind)
    {}
    bool concurrent() const override { return _concurrent; }
    QImage element_batch(const QStringList &ids) override { return render_elements_batch_mask(_ce, ids, _dpi); }
    QImage ink(const QString &key) override
    {
        return _kind == Kind::Coverage ? render_color_coverage(_ce, key.toStdString(), _dpi)
                                       : render_color_mask(_ce, key.toStdString(), _dpi);
    }
    PlacedMember placed_ink(const QString &key) override
    {
        if (_kind != Kind::Placed)
            return MemberMaskSource::placed_ink(key);
        return render_color_coverage_placed(_ce, key.toStdString(), _dpi);
    }
    QImage layer(const Json &) override { return {}; }

private:
    const ColorExtractor &_ce;
    double _dpi;
    bool _concurrent;
    Kind _kind;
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
    // so members are fitted by Lanczos, as in the export.
    const int dpi = int(4096.0 * 72.0 / box.height());
    GroupMaskSite export_site = export_mask_site(page_canvas_size({box.width(), box.height()}, dpi));
    GroupMaskSite six = export_site;
    six.max_in_flight = 6;

    struct Variant
    {
        const char *name;
        const GroupMaskSite *site;
        RenderSource::Kind kind;
        bool concurrent;
        double best = 1e300;
    };
    Variant variants[] = {
        {"boxes, export setting (1 ahead)", &export_site, RenderSource::Kind::Placed, true},
        {"boxes, 6 in flight", &six, RenderSource::Kind::Placed, true},
        {"boxes, in turn", &export_site, RenderSource::Kind::Placed, false},
        {"whole pages, 6 in flight (before)", &six, RenderSource::Kind::Whole, true},
        {"whole coverage, 6 in flight (before)", &six, RenderSource::Kind::Coverage, true},
    };
    // group_mask_bench [rounds [variant]]: a variant alone, for profiling
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int only = argc > 2 ? std::atoi(argv[2]) : -1;
    double floor_ms = 1e300;
    QImage reference;
    for (int run = 0; run < rounds; ++run) {
        QElapsedTimer t;
        t.start();
        {
            const PdfPixmap page = render_page_pixmap(*doc, dpi, false);
            (void)page;
        }
        floor_ms = std::min(floor_ms, t.nsecsElapsed() / 1e6);
        for (Variant &v : variants) {
            if (only >= 0 && &v != &variants[only])
                continue;
            RenderSource src(ce, dpi, v.concurrent, v.kind);
            t.restart();
            const QImage mask = compose_group_mask(entries, *v.site, src);
            v.best = std::min(v.best, t.nsecsElapsed() / 1e6);
            if (reference.isNull())
                reference = mask;
            if (mask.isNull() || mask != reference) {
                std::fprintf(stderr, "%s: the mask differs from the first variant's\n", v.name);
                return 1;
            }
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    const QImage member = render_color_mask(ce, ce.colors.front().first, dpi);
    std::printf(
        "group mask of %d ink members %dx%d, canvas %dx%d at %d dpi, %d threads, load %.1f (best of %d)\n",
        int(ce.colors.size()), member.width(), member.height(), export_site.canvas.width(),
        export_site.canvas.height(), dpi, QThread::idealThreadCount(), load[0], rounds);
    std::printf("  floor: MuPDF renders the page of those members once: %9.1f ms\n", floor_ms);
    for (const Variant &v : variants)
        std::printf("  %-38s %9.1f ms   ratio to floor %.2f\n", v.name, v.best, v.best / floor_ms);
    std::printf("  peak resident memory:                  %9.1f MB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
