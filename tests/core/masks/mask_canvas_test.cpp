#include "core/masks/mask_canvas.h"

#include "core/pdf/pdf_document.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/util/memory.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace zentile;

namespace {

const PageBox kPage{0, 0, 200, 100};

MaskSegment rect(double x0, double y0, double x1, double y1)
{
    MaskSegment s;
    s.kind = SegmentKind::Rect;
    s.p = {QPointF(x0, y0), QPointF(x1, y1), {}, {}};
    return s;
}

MaskSegment line(double x0, double y0, double x1, double y1)
{
    MaskSegment s;
    s.kind = SegmentKind::Line;
    s.p = {QPointF(x0, y0), QPointF(x1, y1), {}, {}};
    return s;
}

MaskPaint fill(MaskRgb c = {0, 0, 0})
{
    MaskPaint p;
    p.fill = c;
    return p;
}

QRect lit_box(const QImage &img)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y).alpha() > 127)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(MaskCanvas, HasThePageRenderSize)
{
    // MuPDF rounds the scaled page box outwards; the canvas does the same.
    test::PdfBuilder b;
    test::PdfPageSpec spec;
    spec.width = 595.28;
    spec.height = 841.89;
    b.add_page(spec);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    for (double dpi : {72.0, 150.0, 87.0}) {
        MaskCanvas canvas(doc->page_rect(0), dpi, true);
        canvas.finish();
        EXPECT_EQ(canvas.image().size(), render_page(*doc, dpi, true).size()) << dpi;
    }
    MaskCanvas canvas(doc->page_rect(0), 150, false);
    canvas.finish();
    EXPECT_EQ(canvas.image().size(), QSize(1241, 1754));
    EXPECT_EQ(canvas.image().pixelColor(3, 3), QColor(255, 255, 255));
}

TEST(MaskCanvas, FillRulesAndInversion)
{
    MaskCanvas canvas(kPage, 72, false);
    MaskPaint odd = fill();
    odd.even_odd = true;
    ASSERT_TRUE(canvas.queue_path({rect(10, 10, 70, 70), rect(25, 25, 55, 55)}, odd));
    ASSERT_TRUE(canvas.queue_path({rect(110, 10, 170, 70), rect(125, 25, 155, 55)}, fill()));
    EXPECT_EQ(canvas.queued_paths(), 2);
    canvas.commit_paths();
    EXPECT_EQ(canvas.queued_paths(), 0);
    canvas.finish();
    canvas.invert();
    const QImage img = canvas.image();
    EXPECT_EQ(img.pixelColor(15, 40), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(40, 40), QColor(0, 0, 0)); // even-odd hole
    EXPECT_EQ(img.pixelColor(140, 40), QColor(255, 255, 255));
    EXPECT_EQ(img.pixelColor(5, 5), QColor(0, 0, 0));
}

TEST(MaskCanvas, RefusedPaints)
{
    MaskCanvas canvas(kPage, 72, true);
    struct Case
    {
        const char *name;
        MaskPaint paint;
    };
    MaskPaint cap = fill();
    cap.stroke = MaskRgb{0, 0, 0};
    cap.cap = 5;
    MaskPaint join = cap;
    join.cap = 0;
    join.join = -1;
    MaskPaint width = fill();
    width.width = -1;
    MaskPaint opacity = fill();
    opacity.fill_opacity = 1.5f;
    MaskPaint dashes = fill();
    dashes.dashes = {0, 0};
    MaskPaint colour = fill({0, 2, 0});
    const Case cases[] = {{"cap", cap},         {"join", join},     {"width", width},
                          {"opacity", opacity}, {"dashes", dashes}, {"colour", colour}};
    for (const Case &c : cases)
        EXPECT_FALSE(canvas.queue_path({rect(0, 0, 10, 10)}, c.paint)) << c.name;
    EXPECT_FALSE(canvas.queue_path({line(0, 0, std::nan(""), 3)}, fill()));
    EXPECT_EQ(canvas.queued_paths(), 0);
}

TEST(MaskCanvas, StrokesWithDashesCapsAndClosing)
{
    MaskCanvas canvas(kPage, 72, true);
    MaskPaint dash;
    dash.stroke = MaskRgb{0, 1, 0};
    dash.width = 4;
    dash.dashes = {6, 4};
    ASSERT_TRUE(canvas.queue_path({line(10, 10, 190, 10)}, dash));
    MaskPaint round;
    round.stroke = MaskRgb{0, 0, 1};
    round.width = 6;
    round.cap = 1;
    ASSERT_TRUE(canvas.queue_path({line(20, 50, 60, 50)}, round));
    MaskPaint open;
    open.stroke = MaskRgb{1, 0, 0};
    open.width = 2;
    MaskPaint closed = open;
    closed.close = true;
    ASSERT_TRUE(canvas.queue_path({line(100, 40, 140, 40), line(140, 40, 140, 80)}, open));
    ASSERT_TRUE(canvas.queue_path({line(150, 40, 190, 40), line(190, 40, 190, 80)}, closed));
    canvas.commit_paths();
    canvas.finish();
    const QImage img = canvas.image();
    EXPECT_EQ(img.pixelColor(13, 10).alpha(), 255);
    EXPECT_EQ(img.pixelColor(18, 10).alpha(), 0);
    EXPECT_GT(img.pixelColor(61, 50).alpha(), 200);  // round cap past the end point
    EXPECT_EQ(img.pixelColor(120, 60).alpha(), 0);   // open: no closing edge
    EXPECT_GT(img.pixelColor(170, 60).alpha(), 100); // closed: the diagonal back to the start
}

TEST(MaskCanvas, TextFollowsItsDirection)
{
    MaskCanvas across(kPage, 72, true);
    ASSERT_TRUE(across.write_text(QPointF(20, 60), 24, QStringLiteral("Zentile"), QPointF(1, 0), {0, 0, 0}));
    across.finish();
    const QRect a = lit_box(across.image());
    EXPECT_GT(a.width(), a.height() * 2);
    EXPECT_LE(a.bottom(), 61);
    EXPECT_GE(a.left(), 19);

    MaskCanvas down(kPage, 72, true);
    ASSERT_TRUE(down.write_text(QPointF(100, 5), 24, QStringLiteral("Zentile"), QPointF(0, 2), {0, 0, 0}));
    down.finish();
    const QRect d = lit_box(down.image());
    EXPECT_GT(d.height(), d.width() * 2);
    EXPECT_GE(d.top(), 4);
    // Turned clockwise on screen: the glyphs' tops face +x.
    EXPECT_GE(d.left(), 99);

    MaskCanvas none(kPage, 72, true);
    EXPECT_FALSE(none.write_text(QPointF(10, 10), 12, QString(), QPointF(1, 0), {0, 0, 0}));
}

// MuPDF draws straight into the image the canvas hands over: it is what MuPDF's PNG
// writer writes of the same drawing (colours un-premultiplied alike), over the page or
// the drawn box, with and without an operation's buffers (a large canvas takes its
// pixels from them); the coverage is the alpha of the transparent drawing.
TEST(MaskCanvas, ImageIsWhatThePngWriterWritesOfTheSameDrawing)
{
    const QString path = test::test_output_dir() + QStringLiteral("/canvas.png");
    auto draw = [](MaskCanvas::Pixels pixels, MaskCanvas::Extent extent, double dpi) {
        auto canvas = std::make_unique<MaskCanvas>(kPage, dpi, pixels, extent);
        MaskPaint half = fill({0.8f, 0.3f, 0.1f});
        half.fill_opacity = 0.5f;
        EXPECT_TRUE(canvas->queue_path({rect(20, 10, 90, 60)}, half));
        MaskPaint ring;
        ring.stroke = MaskRgb{0.1f, 0.6f, 0.9f};
        ring.width = 3;
        EXPECT_TRUE(canvas->queue_path({line(30, 80, 170, 15)}, ring));
        canvas->commit_paths();
        canvas->finish();
        return canvas;
    };
    for (const bool pooled : {false, true}) {
        std::optional<OperationBuffers> buffers;
        if (pooled)
            buffers.emplace();
        for (const double dpi : {72.0, 600.0}) {
            for (const auto extent : {MaskCanvas::Extent::Page, MaskCanvas::Extent::Drawn}) {
                SCOPED_TRACE((pooled ? "pooled, " : "") + std::to_string(int(dpi)) + " dpi" +
                             (extent == MaskCanvas::Extent::Page ? ", page" : ", drawn box"));
                for (const auto pixels : {MaskCanvas::Pixels::White, MaskCanvas::Pixels::Transparent}) {
                    draw(pixels, extent, dpi)->pixmap().save_png(path);
                    const auto canvas = draw(pixels, extent, dpi);
                    const QImage img = canvas->image();
                    EXPECT_EQ(img.format(), pixels == MaskCanvas::Pixels::White ? QImage::Format_RGB888
                                                                                : QImage::Format_RGBA8888);
                    EXPECT_EQ(read_image_file(path).convertToFormat(img.format()), img);
                    EXPECT_EQ(canvas->image(), img); // again
                }
                const QImage coverage = draw(MaskCanvas::Pixels::Coverage, extent, dpi)->coverage();
                EXPECT_EQ(coverage.format(), QImage::Format_Grayscale8);
                EXPECT_EQ(coverage, alpha_channel(draw(MaskCanvas::Pixels::Transparent, extent, dpi)->image()));
            }
        }
    }
}

// A large canvas in an operation's buffers: its pixels, un-premultiplied in place in
// row bands on several threads, equal the pixmap's copy made in bands the same way.
TEST(MaskCanvasThreads, PixelsTakenInPlaceEqualThePixmapsCopy)
{
    const OperationBuffers buffers;
    for (const auto pixels : {MaskCanvas::Pixels::White, MaskCanvas::Pixels::Transparent}) {
        auto draw = [pixels] {
            auto canvas = std::make_unique<MaskCanvas>(kPage, 900, pixels);
            MaskPaint half = fill({0.2f, 0.7f, 0.4f});
            half.fill_opacity = 0.3f;
            EXPECT_TRUE(canvas->queue_path({rect(5, 5, 195, 95)}, half));
            canvas->commit_paths();
            canvas->finish();
            return canvas;
        };
        const QImage copy = draw()->pixmap().to_qimage();
        const QImage taken = draw()->image();
        ASSERT_GT(taken.sizeInBytes(), qsizetype(4) << 20);
        EXPECT_TRUE(taken == copy);
    }
}
