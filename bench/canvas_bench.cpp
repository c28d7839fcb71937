// Canvas repaint: one full repaint of the workspace canvas showing the 150 dpi page of
// game_menu_placed_images.ai with 3000 highlight boxes, at zoom 1, 4 and 50, as a ratio
// to a bare QPainter::drawImage of the same visible region (the floor); and a repaint
// with 50 feathered shapes as a ratio to the same shapes without feathering.
//
// Paints into a 1100 x 800 QImage (the widget's raster backing store format), best of
// `runs` repaints: the first repaint after a view change (zoom, pan, size, image or
// background: nothing reused) and a repaint with the view unchanged (a drag, an edit,
// new highlights: background, image and rulers reused). Every variant runs in turn,
// one repaint of each per round, under the application's allocator setting. Runs on
// the offscreen platform; no display needed.
//
// Usage: canvas_bench [file] [runs]

#include "bench_timing.h"
#include "core/mask_shapes/mask_shape.h"
#include "core/pdf/pdf_document.h"
#include "core/util/memory.h"
#include "ui/canvas/canvas_model.h"
#include "ui/canvas/canvas_painter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <random>

using namespace zentile;

namespace {

QImage canvas_target(QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    return out;
}

// The floor: the visible part of the page scaled into the widget, nothing else.
void bare_draw(QImage &out, const QImage &page, const CanvasModel &m)
{
    QPainter p(&out);
    const QRect d = m.view().display_rect();
    const QRectF target = QRectF(d).intersected(QRectF(out.rect()));
    const double sx = double(page.width()) / d.width();
    const double sy = double(page.height()) / d.height();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(target, page,
                QRectF((target.x() - d.x()) * sx, (target.y() - d.y()) * sy, target.width() * sx,
                       target.height() * sy));
}

void full_paint(QImage &out, const QPixmap &page, const CanvasModel &m)
{
    QPainter p(&out);
    paint_canvas(p, m, page, Qt::NoModifier);
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString file = argc > 1 && argv[1][0]
                             ? QString::fromLocal8Bit(argv[1])
                             : QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf/game_menu_placed_images.ai");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    std::unique_ptr<PdfDocument> doc;
    try {
        doc = PdfDocument::open_file(file);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(file), e.what());
        return 1;
    }
    const QImage page = render_page(*doc, 150.0, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QPixmap pixmap = QPixmap::fromImage(page);
    std::printf("page %d x %d px, widget 1100 x 800, best of %d\n", page.width(), page.height(), runs);

    CanvasModel m;
    m.widget_size = QSize(1100, 800);
    m.image_size = page.size();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0.0, 0.95);
    std::uniform_real_distribution<double> ext(0.002, 0.05);
    for (int i = 0; i < 3000; ++i) {
        const double x = pos(rng);
        const double y = pos(rng);
        m.highlights.push_back({x, y, x + ext(rng), y + ext(rng)});
    }
    m.guides_h = {0.25, 0.5};
    m.guides_v = {0.3};
    QImage out = canvas_target(m.widget_size);
    for (double zoom : {1.0, 4.0, 50.0}) {
        m.zoom_factor = zoom;
        bench::Fastest floor_ms, cold_ms, full_ms, no_boxes_ms;
        for (int r = 0; r < runs; ++r) {
            floor_ms.run([&] { bare_draw(out, page, m); });
            // the first repaint after a view change (nothing reusable)
            cold_ms.run([&] {
                m.paint_cache = {};
                full_paint(out, pixmap, m);
            });
            full_ms.run([&] { full_paint(out, pixmap, m); });
            auto boxes = std::move(m.highlights);
            m.highlights.clear();
            no_boxes_ms.run([&] { full_paint(out, pixmap, m); });
            m.highlights = std::move(boxes);
        }
        std::printf("zoom %5.1f: first repaint after a view change %.2f ms, ratio %.2f\n", zoom, cold_ms.ms,
                    cold_ms.ms / floor_ms.ms);
        std::printf("zoom %5.1f: repaint, view unchanged %.2f ms (%.2f ms without the "
                    "boxes), bare drawImage %.2f ms, ratio %.2f\n",
                    zoom, full_ms.ms, no_boxes_ms.ms, floor_ms.ms, full_ms.ms / floor_ms.ms);
    }

    // 50 shapes with and without feathering, zoom 1, no highlights
    CanvasModel s, flat; // feathered, and the same shapes unfeathered
    for (CanvasModel *c : {&s, &flat}) {
        c->widget_size = QSize(1100, 800);
        c->image_size = page.size();
        for (int i = 0; i < 50; ++i) {
            const double x = 0.05 + 0.018 * i;
            auto r = std::make_shared<RectShape>(x, 0.1 + 0.01 * i, x + 0.1, 0.3 + 0.01 * i);
            r->fading = c == &s ? 0.3 : 0.0;
            c->shapes.push_back(r);
        }
    }
    const int shape_runs = std::max(1, runs / 4);
    const double cold = bench::best_ms(1, [&] { full_paint(out, pixmap, s); });
    s.feather_cache.clear();
    const double cold2 = bench::best_ms(1, [&] { full_paint(out, pixmap, s); });
    std::printf("50 shapes feathered, first repaint (blurs made): %.2f ms\n", std::min(cold, cold2));
    full_paint(out, pixmap, flat);
    bench::Fastest feathered, plain;
    for (int r = 0; r < shape_runs; ++r) {
        feathered.run([&] { full_paint(out, pixmap, s); });
        plain.run([&] { full_paint(out, pixmap, flat); });
    }
    std::printf("50 shapes, later repaints: feathered %.2f ms, unfeathered %.2f ms, ratio %.2f\n", feathered.ms,
                plain.ms, feathered.ms / plain.ms);
    return 0;
}
