// Pure rules of the canvas: mapping, zoom, rulers, guides, gestures, ROI snapping,
// the draw box and the undo stack.

#include "ui/canvas/canvas_undo_stack.h"
#include "ui/canvas/canvas_view.h"
#include "ui/canvas/roi_rules.h"
#include "ui/canvas/shape_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zentile {
namespace {

TEST(CanvasView, WheelStepsAndLimits)
{
    CanvasView v{QSize(800, 600), QSize(1240, 1754), 1.0, QPoint(0, 0)};
    v.zoom_at(QPointF(400, 300), 120);
    v.zoom_at(QPointF(400, 300), 120);
    EXPECT_DOUBLE_EQ(v.zoom, 1.5625);

    struct Case
    {
        const char *name;
        int delta;
        int steps;
        double expected;
    };
    const Case cases[] = {
        {"eighteen up stop at 50", 120, 18, 50.0},
        {"eleven down stop at 0.1", -120, 11, 0.1},
        {"zero delta zooms out", 0, 1, 0.8},
        {"one down", -120, 1, 0.8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CanvasView w{QSize(800, 600), QSize(200, 100), 1.0, QPoint(0, 0)};
        for (int i = 0; i < c.steps; ++i)
            w.zoom_at(QPointF(100, 100), c.delta);
        EXPECT_DOUBLE_EQ(w.zoom, c.expected);
    }
    // seventeen steps are below the limit
    CanvasView w{QSize(800, 600), QSize(200, 100), 1.0, QPoint(0, 0)};
    for (int i = 0; i < 17; ++i)
        w.zoom_at(QPointF(10, 10), 120);
    EXPECT_LT(w.zoom, 50.0);
    // no image: nothing happens
    CanvasView empty{QSize(800, 600), QSize(), 1.0, QPoint(0, 0)};
    empty.zoom_at(QPointF(10, 10), 120);
    EXPECT_DOUBLE_EQ(empty.zoom, 1.0);
}

TEST(CanvasView, ZoomKeepsThePointUnderTheCursor)
{
    const QPointF cursors[] = {{400, 300}, {13, 577}, {799, 1}, {-50, 900}};
    for (const QPointF &c : cursors) {
        CanvasView v{QSize(800, 600), QSize(1240, 1754), 0.37, QPoint(-31, 17)};
        for (int delta : {120, 120, -120, 120, 0}) {
            const QPointF before = v.widget_to_image(c);
            v.zoom_at(c, delta);
            const QPointF after = v.widget_to_image(c);
            // within one widget pixel
            EXPECT_LE(std::abs(after.x() - before.x()) * v.zoom, 1.0);
            EXPECT_LE(std::abs(after.y() - before.y()) * v.zoom, 1.0);
        }
    }
}

TEST(CanvasView, MappingAtZoomsPansAndSizes)
{
    struct Case
    {
        QSize widget;
        QSize image;
        double zoom;
        QPoint pan;
        QPointF widget_point;
        QPointF norm;
        QRect display;
    };
    const Case cases[] = {
        // bx = (800 - 400) / 2 = 200, by = (600 - 200) / 2 = 200
        {{800, 600}, {400, 200}, 1.0, {0, 0}, {200, 200}, {0, 0}, {200, 200, 400, 200}},
        {{800, 600}, {400, 200}, 1.0, {0, 0}, {600, 400}, {1, 1}, {200, 200, 400, 200}},
        // odd sizes: bx = 0.5 kept in the mapping, truncated in the display rectangle
        {{801, 601}, {400, 200}, 1.0, {0, 0}, {200.5, 200.5}, {0, 0}, {200, 200, 400, 200}},
        // zoom 2.5 with pan: bx = (800 - 1000) / 2 = -100, display x = -100 + 30
        {{800, 600}, {400, 200}, 2.5, {30, -20}, {-70, 30}, {0, 0}, {-70, 30, 1000, 500}},
        // negative fractions truncate toward zero: bx = (801 - 1000) / 2 = -99.5 -> -99
        {{801, 600}, {400, 200}, 2.5, {0, 0}, {-99.5, 50}, {0, 0}, {-99, 50, 1000, 500}},
        // zoom 0.3: 1240 x 0.3 = 372, 1754 x 0.3 = 526.2 -> 526
        {{500, 700}, {1240, 1754}, 0.3, {0, 0}, {64, 86.9}, {0, 0}, {64, 86, 372, 526}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.widget.width());
        const CanvasView v{c.widget, c.image, c.zoom, c.pan};
        const QPointF n = v.widget_to_norm(c.widget_point);
        EXPECT_NEAR(n.x(), c.norm.x(), 1e-12);
        EXPECT_NEAR(n.y(), c.norm.y(), 1e-12);
        EXPECT_EQ(v.display_rect(), c.display);
        // and back through the floating rectangle
        const QRectF f = v.final_rect();
        EXPECT_NEAR(f.x() + n.x() * f.width(), c.widget_point.x(), 1e-9);
        EXPECT_NEAR(f.y() + n.y() * f.height(), c.widget_point.y(), 1e-9);
    }
    const CanvasView none{QSize(800, 600), QSize(), 1.0, QPoint(5, 5)};
    EXPECT_EQ(none.widget_to_norm(QPointF(300, 300)), QPointF(0, 0));
    EXPECT_EQ(none.final_rect(), QRectF(0, 0, 1, 1));
    // outside the image the mapping is not clamped
    const CanvasView v{QSize(800, 600), QSize(400, 200), 1.0, QPoint(0, 0)};
    EXPECT_LT(v.widget_to_norm(QPointF(0, 0)).x(), 0.0);
    EXPECT_GT(v.widget_to_norm(QPointF(799, 599)).y(), 1.0);
}

TEST(CanvasView, FitIsNotClamped)
{
    CanvasView v{QSize(1000, 800), QSize(10, 10), 3.0, QPoint(7, 7)};
    v.fit();
    EXPECT_DOUBLE_EQ(v.zoom, 80.0);
    EXPECT_EQ(v.pan, QPoint(0, 0));
}

TEST(CanvasRulers, TicksUseFloorModuloAndWholeLabels)
{
    struct Case
    {
        double display;
        double zoom;
        int extent;
        std::vector<std::pair<double, long long>> first;
    };
    const Case cases[] = {
        {-150, 1.0, 400, {{50, 200}, {150, 300}, {250, 400}, {350, 500}}},
        {0, 1.0, 250, {{0, 0}, {100, 100}, {200, 200}}},
        {130, 0.5, 130, {{30, -200}, {80, -100}}},
        {-75, 2.5, 600, {{175, 100}, {425, 200}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        const auto ticks = ruler_ticks(c.display, c.zoom, c.extent);
        ASSERT_EQ(ticks.size(), c.first.size());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_DOUBLE_EQ(ticks[i].pos, c.first[i].first);
            EXPECT_EQ(ticks[i].label, c.first[i].second);
        }
    }
    EXPECT_TRUE(ruler_ticks(10, 0.0, 500).empty());
}

TEST(CanvasGuides, PickDistanceStripsAndDrop)
{
    const QRect display(100, 50, 400, 200);
    struct Case
    {
        const char *name;
        QPoint press;
        std::optional<GuideAxis> picked;
        std::size_t left_h;
        std::size_t left_v;
    };
    // h guide at 0.5 -> y = 150; v guide at 0.25 -> x = 200
    const Case cases[] = {
        {"4 px from the horizontal", {300, 154}, GuideAxis::Horizontal, 0, 1},
        {"5 px away", {300, 155}, std::nullopt, 1, 1},
        {"horizontal first", {200, 150}, GuideAxis::Horizontal, 0, 1},
        {"vertical", {196, 300}, GuideAxis::Vertical, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> h{0.5};
        std::vector<double> v{0.25};
        EXPECT_EQ(pick_guide(h, v, c.press, display), c.picked);
        EXPECT_EQ(h.size(), c.left_h);
        EXPECT_EQ(v.size(), c.left_v);
    }
    EXPECT_EQ(ruler_strip_at(QPoint(100, 20)), GuideAxis::Horizontal);
    EXPECT_EQ(ruler_strip_at(QPoint(20, 100)), GuideAxis::Vertical);
    EXPECT_EQ(ruler_strip_at(QPoint(10, 10)), std::nullopt);
    EXPECT_EQ(ruler_strip_at(QPoint(100, 21)), std::nullopt);
    EXPECT_FALSE(guide_kept(GuideAxis::Horizontal, QPoint(300, 20)));
    EXPECT_TRUE(guide_kept(GuideAxis::Horizontal, QPoint(300, 21)));
    EXPECT_FALSE(guide_kept(GuideAxis::Vertical, QPoint(20, 300)));
    EXPECT_TRUE(guide_kept(GuideAxis::Vertical, QPoint(21, 300)));
}

TEST(CanvasGestures, ClickBelowFiveManhattanPixels)
{
    EXPECT_EQ(classify_gesture({10, 10}, {13, 11}), Gesture::Click);
    EXPECT_EQ(classify_gesture({10, 10}, {14, 11}), Gesture::Marquee);
    EXPECT_EQ(classify_gesture({10, 10}, {7, 9}), Gesture::Click);
    EXPECT_EQ(classify_gesture({10, 10}, {10, 15}), Gesture::Marquee);
}

TEST(RoiSnap, PointSnapOrderAndGuidesWin)
{
    const std::vector<double> gh{0.5};
    const std::vector<double> gv;
    SnapSources src;
    src.rects = {QRectF(0.1, 0.51, 0.2, 0.2)};
    src.guides_h = &gh;
    src.guides_v = &gv;
    // both the cut line's top 0.51 and the guide 0.5 within reach: the guide wins
    EXPECT_EQ(point_snap(QPointF(0.12, 0.505), 0.035, src), QPointF(0.1, 0.5));
    // a later rectangle overrides an earlier one (both tested with the raw point)
    SnapSources two;
    two.rects = {QRectF(0.2, 0.0, 0.1, 0.1), QRectF(0.21, 0.0, 0.1, 0.1)};
    EXPECT_DOUBLE_EQ(point_snap(QPointF(0.205, 0.5), 0.035, two).x(), 0.21);
    // strict <
    SnapSources one;
    one.rects = {QRectF(0.5, 0.5, 0.1, 0.1)};
    EXPECT_DOUBLE_EQ(point_snap(QPointF(0.48, 0.9), 0.02, one).x(), 0.48);
    EXPECT_DOUBLE_EQ(point_snap(QPointF(0.481, 0.9), 0.02, one).x(), 0.5);
    // right edge when the left is out of reach
    EXPECT_DOUBLE_EQ(point_snap(QPointF(0.61, 0.9), 0.035, one).x(), 0.6);
}

TEST(RoiSnap, BlockSnapEdgesAndSkip)
{
    const QRectF a(0.1, 0.1, 0.2, 0.3); // right edge 0.3, bottom 0.4
    struct Case
    {
        const char *name;
        QPointF corner;
        QSizeF size;
        QPointF expected;
    };
    const Case cases[] = {
        {"left on left", {0.12, 0.8}, {0.1, 0.1}, {0.1, 0.8}},
        {"left on right", {0.32, 0.8}, {0.1, 0.1}, {0.3, 0.8}},
        {"out of reach", {0.6, 0.8}, {0.1, 0.1}, {0.6, 0.8}},
        {"right edge on A's left", {0.01, 0.8}, {0.08, 0.1}, {0.02, 0.8}},
        {"right edge on A's right", {0.15, 0.8}, {0.14, 0.1}, {0.16, 0.8}},
        {"bottom on top", {0.7, 0.0}, {0.1, 0.09}, {0.7, 0.01}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SnapSources src;
        src.rects = {a};
        const QPointF r = block_snap(c.corner, c.size, 0.035, src);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-12);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-12);
    }
    SnapSources skip;
    skip.rects = {a};
    skip.skip = 0;
    EXPECT_EQ(block_snap(QPointF(0.12, 0.8), QSizeF(0.1, 0.1), 0.035, skip), QPointF(0.12, 0.8));
    // a guide: the right edge onto it
    const std::vector<double> gv{0.5};
    SnapSources g;
    g.guides_v = &gv;
    EXPECT_NEAR(block_snap(QPointF(0.39, 0.2), QSizeF(0.1, 0.1), 0.035, g).x(), 0.4, 1e-12);
}

TEST(RoiRules, DrawnRoiClampAndMinimum)
{
    const auto beyond = drawn_roi(QPointF(0.9, 0.9), QPointF(1.2, 1.3));
    ASSERT_TRUE(beyond);
    EXPECT_NEAR(beyond->x(), 0.9, 1e-12);
    EXPECT_NEAR(beyond->width(), 0.1, 1e-12);
    EXPECT_NEAR(beyond->height(), 0.1, 1e-12);
    EXPECT_FALSE(drawn_roi(QPointF(0.2, 0.2), QPointF(0.21, 0.7))); // 0.01 wide
    EXPECT_TRUE(drawn_roi(QPointF(0.2, 0.2), QPointF(0.211, 0.7))); // 0.011
    const auto reversed = drawn_roi(QPointF(0.5, 0.6), QPointF(0.2, 0.1));
    ASSERT_TRUE(reversed);
    EXPECT_EQ(reversed->topLeft(), QPointF(0.2, 0.1));
    // wider than the page: the corner goes to 0, never undefined
    EXPECT_EQ(clamp_roi_corner(QPointF(0.3, -0.2), QSizeF(1.2, 0.5)), QPointF(0.0, 0.0));
    EXPECT_EQ(clamp_roi_corner(QPointF(0.95, 0.7), QSizeF(0.1, 0.5)).x(), 0.9);
}

TEST(ShapeRules, DrawBoxWithModifiers)
{
    struct Case
    {
        const char *name;
        QPointF start;
        QPointF current;
        double aspect;
        Qt::KeyboardModifiers mods;
        QRectF expected; // from (x0, y0) to (x1, y1), normalised
    };
    const Case cases[] = {
        {"plain", {0.1, 0.2}, {0.3, 0.5}, 1.0, {}, QRectF(QPointF(0.1, 0.2), QPointF(0.3, 0.5))},
        {"shift, aspect 2",
         {0.1, 0.1},
         {0.3, 0.15},
         2.0,
         Qt::ShiftModifier,
         QRectF(QPointF(0.1, 0.1), QPointF(0.3, 0.5))},
        {"alt centre",
         {0.5, 0.5},
         {0.6, 0.7},
         1.0,
         Qt::AltModifier,
         QRectF(QPointF(0.4, 0.3), QPointF(0.6, 0.7))},
        // shift first (vh > vw: cx = 0.5 + 0.2 / 2), then alt
        {"shift then alt",
         {0.5, 0.5},
         {0.6, 0.7},
         2.0,
         Qt::ShiftModifier | Qt::AltModifier,
         QRectF(QPointF(0.4, 0.3), QPointF(0.6, 0.7))},
        // no vertical travel: the square grows upward
        {"shift, cy == sy",
         {0.2, 0.5},
         {0.4, 0.5},
         1.0,
         Qt::ShiftModifier,
         QRectF(QPointF(0.2, 0.5), QPointF(0.4, 0.3))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF b = compute_draw_box(c.start, c.current, c.aspect, c.mods);
        EXPECT_NEAR(b.left(), c.expected.left(), 1e-12);
        EXPECT_NEAR(b.top(), c.expected.top(), 1e-12);
        EXPECT_NEAR(b.right(), c.expected.right(), 1e-12);
        EXPECT_NEAR(b.bottom(), c.expected.bottom(), 1e-12);
    }
}

TEST(ShapeRules, GuideSnapIsCumulativeAndStrict)
{
    const std::vector<double> gv{0.31, 0.33};
    const std::vector<double> gh{0.515};
    // 0.3 -> 0.31 (0.01 < 0.02), then 0.31 -> 0.33 (0.02 is not < 0.02)
    const QPointF p = guide_snap_shape_point(QPointF(0.3, 0.5), gv, gh);
    EXPECT_DOUBLE_EQ(p.x(), 0.31);
    EXPECT_DOUBLE_EQ(p.y(), 0.515);
    const std::vector<double> gv2{0.31, 0.32};
    EXPECT_DOUBLE_EQ(guide_snap_shape_point(QPointF(0.3, 0.5), gv2, {}).x(), 0.32);
}

TEST(CanvasUndo, DepthLimitKeepsTheNewest)
{
    CanvasUndoStack stack;
    for (int i = 0; i < 60; ++i) {
        CanvasSnapshot s;
        s.guides_h = {double(i)};
        stack.push(s);
    }
    EXPECT_EQ(stack.size(), 50);
    std::vector<double> order;
    while (auto s = stack.pop())
        order.push_back(s->guides_h.front());
    ASSERT_EQ(order.size(), 50u);
    EXPECT_EQ(order.front(), 59.0);
    EXPECT_EQ(order.back(), 10.0);
    EXPECT_FALSE(stack.pop());
}

} // namespace
} // namespace zentile
