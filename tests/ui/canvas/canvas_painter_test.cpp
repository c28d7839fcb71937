// The canvas's layers painted into a QImage, sampled pixel by pixel (no glyphs).

#include "ui/canvas/canvas_model.h"
#include "ui/canvas/canvas_painter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSet>

#include <gtest/gtest.h>

namespace zentile {
namespace {

// 400 x 200 white image centred in 600 x 400 at zoom 1: x 100..500, y 100..300.
QImage render(CanvasModel &m, bool with_image = true)
{
    m.widget_size = QSize(600, 400);
    QPixmap image;
    if (with_image) {
        QImage white(400, 200, QImage::Format_ARGB32);
        white.fill(Qt::white);
        image = QPixmap::fromImage(white);
        m.image_size = image.size();
    }
    QImage out(m.widget_size, QImage::Format_ARGB32);
    out.setDevicePixelRatio(1.0);
    out.fill(Qt::magenta);
    QPainter p(&out);
    paint_canvas(p, m, image, Qt::NoModifier);
    p.end();
    return out;
}

QRgb rgb(const QImage &img, int x, int y)
{
    return img.pixel(x, y) & 0xFFFFFF;
}

TEST(CanvasPainter, CheckerboardWithoutImageAndNoRulers)
{
    CanvasModel m;
    const QImage img = render(m, false);
    EXPECT_EQ(rgb(img, 5, 5), 0x333333u);
    EXPECT_EQ(rgb(img, 25, 5), 0x2A2A2Au);
    EXPECT_EQ(rgb(img, 25, 25), 0x333333u);
    EXPECT_EQ(rgb(img, 300, 210), 0x2A2A2Au); // column 15, row 10: odd
}

TEST(CanvasPainter, BackgroundImageHighlightGuideAndRulers)
{
    CanvasModel m;
    m.bg_color = QStringLiteral("#000");
    m.highlights = {{0.25, 0.25, 0.75, 0.75}}; // (200, 150) 200 x 100
    m.guides_h = {0.9};                        // y = 280
    m.guides_v = {0.05};                       // x = 120
    const QImage img = render(m);
    EXPECT_EQ(rgb(img, 50, 350), 0x000000u);  // background
    EXPECT_EQ(rgb(img, 300, 200), 0xFFFFFFu); // image
    EXPECT_EQ(rgb(img, 200, 200), 0x00A3FFu); // highlight's left edge
    EXPECT_EQ(rgb(img, 300, 150), 0x00A3FFu); // and top edge
    EXPECT_EQ(rgb(img, 210, 200), 0xFFFFFFu); // no fill
    // guide (0, 255, 255, 200) across the whole widget: over black and over white
    EXPECT_EQ(rgb(img, 50, 280), 0x00C8C8u);
    EXPECT_EQ(rgb(img, 300, 280), 0x37FFFFu);
    EXPECT_EQ(rgb(img, 120, 350), 0x00C8C8u);
    // rulers: strip, a tick at x = 200 (display x 100 + step 100), the corner
    EXPECT_EQ(rgb(img, 150, 2), 0x333333u);
    EXPECT_EQ(rgb(img, 200, 17), 0x888888u);
    EXPECT_EQ(rgb(img, 5, 390), 0x333333u);
    EXPECT_EQ(rgb(img, 17, 200), 0x888888u);
    EXPECT_EQ(rgb(img, 5, 5), 0x222222u);
}

TEST(CanvasPainter, RoiOutlinesAndModeFrame)
{
    CanvasModel m;
    m.set_roi_rect(QRectF(0.1, 0.1, 0.2, 0.2)); // widget (140, 120) 80 x 40
    QImage img = render(m);
    EXPECT_EQ(rgb(img, 140, 140), 0x00FF00u);
    // fill (0, 255, 0, 50) over white
    EXPECT_EQ(rgb(img, 180, 140), 0xCDFFCDu);
    // the mode frame, 3 px inset 2, red in single-ROI mode
    m.mode_roi = true;
    img = render(m);
    EXPECT_EQ(rgb(img, 2, 200), 0xFF3232u);
    // box ROIs replace the single ROI's painting; active orange, idle blue
    m.multi_roi_mode = true;
    m.set_multi_roi_rects({QRectF(0.5, 0.5, 0.25, 0.25), QRectF(0.1, 0.1, 0.1, 0.1)});
    m.active_roi_index = 0; // widget (300, 200) 100 x 50
    img = render(m);
    EXPECT_EQ(rgb(img, 300, 230), 0xFF8C00u);
    EXPECT_EQ(rgb(img, 140, 125), 0x00C8FFu);
    EXPECT_NE(rgb(img, 180, 140), 0xCDFFCDu); // the single ROI is not painted
    EXPECT_EQ(rgb(img, 2, 200), 0xFF8C00u);   // orange frame in box mode
    // out of box mode every box ROI is grey
    m.multi_roi_mode = false;
    m.mode_roi = false;
    img = render(m);
    EXPECT_EQ(rgb(img, 300, 230), 0x969696u);
}

TEST(CanvasPainter, ShapesSubtractColoursAndToolFrame)
{
    CanvasModel m;
    auto add = std::make_shared<RectShape>(0.1, 0.1, 0.6, 0.6);
    auto cut = std::make_shared<RectShape>(0.3, 0.3, 0.5, 0.5);
    apply_blend_mode(*cut, QStringLiteral("subtract"));
    m.shapes = {add, cut};
    QImage img = render(m);
    // the subtract fill (255, 50, 50, 40) over the add fill over white: red leads
    const QColor inside = img.pixelColor(280, 170);
    EXPECT_GT(inside.red(), inside.green() + 30);
    const QColor add_only = img.pixelColor(160, 130);
    EXPECT_GT(add_only.red(), add_only.blue() + 20); // orange tint
    EXPECT_GT(add_only.green(), inside.green());
    m.shape_tool = QStringLiteral("rect");
    img = render(m);
    EXPECT_EQ(rgb(img, 1, 200), 0xFF8C00u); // the tool frame
}

} // namespace
} // namespace zentile

namespace zentile {
namespace {

// The highlight outlines are the pixels a 2-pixel aliased pen gives each box (the
// boxes' outer corner pixels aside: a bevel join may leave them out).
TEST(CanvasPainter, HighlightOutlinesMatchTheTwoPixelPen)
{
    CanvasModel m;
    const std::vector<std::array<double, 4>> boxes = {{0.25, 0.25, 0.75, 0.75},
                                                      {0.1, 0.1, 0.1, 0.4},
                                                      {0.3, 0.2, 0.31, 0.21},
                                                      {0.601, 0.333, 0.777, 0.9},
                                                      {0.9, 0.5, 1.3, 1.4}};
    const QImage bare = render(m);
    m.highlights = boxes;
    const QImage drawn = render(m);

    QImage ref(drawn.size(), QImage::Format_ARGB32);
    ref.fill(Qt::white);
    QSet<QPair<int, int>> corners;
    {
        QPainter p(&ref);
        p.setPen(QPen(QColor(QStringLiteral("#00A3FF")), 2));
        const QRect d(100, 100, 400, 200);
        for (const auto &b : boxes) {
            const double l = d.x() + b[0] * d.width();
            const double t = d.y() + b[1] * d.height();
            const double r = d.x() + b[2] * d.width();
            const double bt = d.y() + b[3] * d.height();
            const QRect box(int(l), int(t), int(r - l), int(bt - t));
            p.drawRect(box);
            for (int cx : {box.x() - 1, box.x() + box.width()})
                for (int cy : {box.y() - 1, box.y() + box.height()})
                    corners.insert({cx, cy});
        }
    }
    int differing = 0;
    for (int y = 25; y < drawn.height(); ++y)
        for (int x = 25; x < drawn.width(); ++x) {
            if (corners.contains({x, y}))
                continue;
            const bool outlined = drawn.pixel(x, y) != bare.pixel(x, y);
            const bool expected = (ref.pixel(x, y) & 0xFFFFFF) == 0x00A3FFu;
            if (outlined != expected && differing < 5)
                ADD_FAILURE() << x << "," << y << " drawn " << outlined;
            differing += outlined != expected;
        }
    EXPECT_EQ(differing, 0);
}

// A feathered shape's fill comes from the cache on the next repaint and looks like
// the blur of the whole page layer.
TEST(CanvasPainter, FeatheredFillIsCachedAndMatchesTheShapeBlur)
{
    CanvasModel m;
    m.bg_color = QStringLiteral("#000");
    auto r = std::make_shared<RectShape>(0.3, 0.3, 0.6, 0.7);
    r->fading = 0.4;
    r->fill_color = QColor(0, 0, 255, 200);
    m.shapes = {r};
    const QImage first = render(m);
    EXPECT_EQ(m.feather_cache.size(), 1);
    const QImage second = render(m);
    EXPECT_EQ(m.feather_cache.size(), 1);
    EXPECT_EQ(first, second);
    // the same through the shape's own page-sized blur
    QImage own(first.size(), QImage::Format_ARGB32);
    own.fill(Qt::white);
    {
        QPainter p(&own);
        r->draw_blurred_fill(p, QRectF(100, 100, 400, 200));
    }
    int worst = 0;
    const auto near_outline = [](int v, int a, int b) { return std::abs(v - a) <= 3 || std::abs(v - b) <= 3; };
    for (int y = 110; y < 290; y += 3)
        for (int x = 110; x < 490; x += 3)
            if (!near_outline(x, 220, 340) && !near_outline(y, 160, 240))
                worst = std::max(worst, std::abs(qBlue(first.pixel(x, y)) - qBlue(own.pixel(x, y))) +
                                            std::abs(qRed(first.pixel(x, y)) - qRed(own.pixel(x, y))));
    EXPECT_LE(worst, 6);
    // moving the shape by whole pixels reuses the blurred layer
    r->move(0.05, 0.1);
    (void)render(m);
    EXPECT_EQ(m.feather_cache.size(), 1);
}

} // namespace
} // namespace zentile

namespace zentile {
namespace {

// The reused background and rulers follow every change of the view.
TEST(CanvasPainter, ReusedLayersFollowTheView)
{
    CanvasModel m;
    QImage img = render(m);
    EXPECT_EQ(rgb(img, 50, 350), 0x222222u);
    m.bg_color = QStringLiteral("#000");
    img = render(m);
    EXPECT_EQ(rgb(img, 50, 350), 0x000000u);
    EXPECT_EQ(rgb(img, 101, 200), 0xFFFFFFu);
    m.pan_offset = QPoint(10, 0); // the image now starts at x = 110
    img = render(m);
    EXPECT_EQ(rgb(img, 105, 200), 0x000000u);
    EXPECT_EQ(rgb(img, 111, 200), 0xFFFFFFu);
    EXPECT_EQ(rgb(img, 210, 17), 0x888888u); // the tick follows the pan
    EXPECT_NE(rgb(img, 200, 17), 0x888888u);
    m.zoom_factor = 0.5; // image 200 x 100 centred at 200 + 10; ticks every 50
    img = render(m);
    EXPECT_EQ(rgb(img, 260, 17), 0x888888u);
    EXPECT_EQ(rgb(img, 205, 150), 0x000000u);
    EXPECT_EQ(rgb(img, 215, 200), 0xFFFFFFu);
}

} // namespace
} // namespace zentile
