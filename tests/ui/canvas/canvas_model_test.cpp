// The canvas's input rules without a widget: ROIs, shapes, selection and undo.

#include "core/project/project_state.h"
#include "ui/canvas/canvas_model.h"

#include <gtest/gtest.h>

namespace zentile {
namespace {

// A canvas whose notifications are counted; 400 x 200 image centred in 600 x 400
// at zoom 1, so the image spans widget x 100..500 and y 100..300.
class TestCanvas : public CanvasModel
{
public:
    TestCanvas()
    {
        widget_size = QSize(600, 400);
        image_size = QSize(400, 200);
        modifiers = [this] { return keys; };
    }
    // Widget point of a normalised page point.
    static QPoint at(double nx, double ny)
    {
        return QPoint(int(100 + nx * 400 + 0.5), int(100 + ny * 200 + 0.5));
    }
    void drag(QPointF from, QPointF to, int steps = 4)
    {
        mouse_press(at(from.x(), from.y()), Qt::LeftButton, keys);
        for (int i = 1; i <= steps; ++i) {
            const QPointF p = from + (to - from) * (double(i) / steps);
            mouse_move(at(p.x(), p.y()), Qt::LeftButton);
        }
        mouse_release(at(to.x(), to.y()), Qt::LeftButton, keys);
    }
    void click(double nx, double ny) { drag({nx, ny}, {nx, ny}, 0); }

    Qt::KeyboardModifiers keys;
    std::vector<QRectF> rois;
    int shapes_changed = 0;
    int selection_changed = 0;
    int multi_changed = 0;
    std::vector<std::array<double, 4>> marquees;
    std::vector<QPointF> clicks;

protected:
    void _emit_roi_changed(const QRectF &r) override { rois.push_back(r); }
    void _emit_shapes_changed() override { ++shapes_changed; }
    void _emit_shape_selection_changed() override { ++selection_changed; }
    void _emit_multi_rois_changed() override { ++multi_changed; }
    void _emit_selection_rect(double a, double b, double c, double d, bool, bool) override
    {
        marquees.push_back({a, b, c, d});
    }
    void _emit_clicked_at(double x, double y, bool, bool) override { clicks.emplace_back(x, y); }
};

void expect_rect(const QRectF &r, double x, double y, double w, double h)
{
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

TEST(CanvasModelPick, ClickInsideAndMarqueeUsesLastMove)
{
    TestCanvas c;
    c.mouse_press({150, 150}, Qt::LeftButton, {});
    c.mouse_release({153, 151}, Qt::LeftButton, {});
    ASSERT_EQ(c.clicks.size(), 1u);
    EXPECT_NEAR(c.clicks[0].x(), 53.0 / 400, 1e-12);
    // outside the image nothing
    c.mouse_press({50, 50}, Qt::LeftButton, {});
    c.mouse_release({50, 50}, Qt::LeftButton, {});
    EXPECT_EQ(c.clicks.size(), 1u);
    // the image's edge is inside
    c.mouse_press({500, 300}, Qt::LeftButton, {});
    c.mouse_release({500, 300}, Qt::LeftButton, {});
    EXPECT_EQ(c.clicks.size(), 2u);
    // marquee: the last move, not the release, and corners ordered; may pass 0..1
    c.mouse_press({300, 200}, Qt::LeftButton, {});
    c.mouse_move({60, 150}, Qt::LeftButton);
    c.mouse_release({400, 250}, Qt::LeftButton, {});
    ASSERT_EQ(c.marquees.size(), 1u);
    EXPECT_NEAR(c.marquees[0][0], -0.1, 1e-12);
    EXPECT_NEAR(c.marquees[0][1], 0.25, 1e-12);
    EXPECT_NEAR(c.marquees[0][2], 0.5, 1e-12);
    EXPECT_NEAR(c.marquees[0][3], 0.5, 1e-12);
}

TEST(CanvasModelGuides, DragOutPickUpAndDrop)
{
    TestCanvas c;
    c.mouse_press({300, 10}, Qt::LeftButton, {});
    c.mouse_move({300, 150}, Qt::LeftButton);
    c.mouse_release({300, 150}, Qt::LeftButton, {});
    ASSERT_EQ(c.guides_h.size(), 1u);
    EXPECT_NEAR(c.guides_h[0], 0.25, 1e-12);
    // Ctrl+press 4 px away picks it up; releasing it on the ruler deletes it
    c.mouse_press({300, 154}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(c.guides_h.empty());
    c.mouse_release({300, 20}, Qt::LeftButton, {});
    EXPECT_TRUE(c.guides_h.empty());
    // a Ctrl+press in the ruler starts a new guide, 5 px away is an ordinary press
    c.guides_h = {0.25};
    c.mouse_press({300, 155}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(c.guides_h.size(), 1u);
    EXPECT_TRUE(c.drag_start.has_value());
    c.mouse_release({300, 155}, Qt::LeftButton, {});
}

TEST(CanvasModelRoi, DrawSnapShiftLockAndNudge)
{
    TestCanvas c;
    c.set_roi_mode(true);
    c.drag({0.2, 0.2}, {0.6, 0.7});
    ASSERT_TRUE(c.roi_rect());
    expect_rect(*c.roi_rect(), 0.2, 0.2, 0.4, 0.5);
    ASSERT_EQ(c.rois.size(), 1u);
    // too small: cleared with an empty rectangle
    c.drag({0.8, 0.8}, {0.802, 0.9});
    EXPECT_FALSE(c.roi_rect());
    EXPECT_TRUE(c.rois.back().isEmpty());

    c.set_roi_rect(QRectF(0.2, 0.2, 0.2, 0.2));
    c.rois.clear();
    // Shift locks the move to the larger axis: 0.2 right, 0.05 down moves right only
    c.keys = Qt::ShiftModifier;
    c.drag({0.3, 0.3}, {0.5, 0.35});
    c.keys = {};
    expect_rect(*c.roi_rect(), 0.4, 0.2, 0.2, 0.2);
    EXPECT_EQ(c.rois.size(), 4u); // one per move
    // moving clamps into the page
    c.drag({0.5, 0.3}, {1.5, -1.0});
    expect_rect(*c.roi_rect(), 0.8, 0.0, 0.2, 0.2);
    // arrows: one image pixel, ten with Shift
    EXPECT_TRUE(c.wants_key(Qt::Key_Left));
    EXPECT_TRUE(c.key_press(Qt::Key_Left, {}));
    EXPECT_NEAR(c.roi_rect()->x(), 0.8 - 1.0 / 400, 1e-12);
    EXPECT_TRUE(c.key_press(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_NEAR(c.roi_rect()->y(), 10.0 / 200, 1e-12);
    c.set_roi_mode(false);
    EXPECT_FALSE(c.wants_key(Qt::Key_Left));
}

TEST(CanvasModelRoi, SnapsToCutLinesAndGuides)
{
    TestCanvas c;
    c.set_roi_mode(true);
    c.snap_lines = {QRectF(0.1, 0.51, 0.3, 0.0)};
    c.guides_h = {0.5};
    // press near both the guide 0.5 and the cut line top 0.51: the guide wins
    c.drag({0.12, 0.505}, {0.6, 0.9});
    ASSERT_TRUE(c.roi_rect());
    EXPECT_NEAR(c.roi_rect()->x(), 0.1, 1e-12);
    EXPECT_NEAR(c.roi_rect()->y(), 0.5, 1e-12);
}

TEST(CanvasModelRoi, BoxUnwrapAddMoveDelete)
{
    TestCanvas c;
    c.set_roi_mode(true);
    c.set_multi_roi_mode(true);
    c.drag({0.1, 0.1}, {0.3, 0.4}); // A
    c.drag({0.5, 0.1}, {0.7, 0.4}); // B
    c.drag({0.5, 0.6}, {0.6, 0.9}); // C
    ASSERT_EQ(c.multi_roi_rects().size(), 3u);
    EXPECT_EQ(c.active_roi_index, 2);
    EXPECT_TRUE(c.rois.empty()); // box ROIs send no roi_changed
    EXPECT_EQ(c.multi_changed, 3);
    // too small: dropped silently
    c.drag({0.8, 0.1}, {0.805, 0.3});
    EXPECT_EQ(c.multi_roi_rects().size(), 3u);
    // moving B's left edge within 0.035 of A's right edge (0.3) snaps onto it
    c.drag({0.6, 0.2}, {0.43, 0.2});
    EXPECT_EQ(c.active_roi_index, 1);
    EXPECT_NEAR(c.multi_roi_rects()[1].x(), 0.3, 1e-9);
    // a box being dragged is the state's again only at the release
    const std::vector<NormRect> before = c.roi_state().multi_rois();
    c.mouse_press(TestCanvas::at(0.55, 0.7), Qt::LeftButton, {});
    c.mouse_move(TestCanvas::at(0.55, 0.8), Qt::LeftButton);
    EXPECT_EQ(c.roi_state().multi_rois(), before);
    EXPECT_NEAR(c.multi_roi_rects()[2].y(), 0.7, 1e-9) << "shown where it is dragged";
    c.mouse_release(TestCanvas::at(0.55, 0.8), Qt::LeftButton, {});
    EXPECT_NEAR(c.roi_state().multi_rois()[2].y, 0.7, 1e-9);
    EXPECT_EQ(c.roi_state().multi_rois()[0], before[0]);
    // an overlap picks the later ROI
    std::vector<QRectF> boxes = c.multi_roi_rects();
    boxes[2] = QRectF(0.3, 0.1, 0.2, 0.3);
    c.set_multi_roi_rects(boxes);
    c.mouse_press(TestCanvas::at(0.35, 0.2), Qt::LeftButton, {});
    EXPECT_EQ(c.active_roi_index, 2);
    c.mouse_release(TestCanvas::at(0.35, 0.2), Qt::LeftButton, {});
    // deleting 2 of 3 renumbers the third as 2
    c.active_roi_index = 1;
    const QRectF third = c.multi_roi_rects()[2];
    EXPECT_TRUE(c.key_press(Qt::Key_Delete, {}));
    ASSERT_EQ(c.multi_roi_rects().size(), 2u);
    EXPECT_EQ(c.multi_roi_rects()[1], third);
    EXPECT_EQ(c.active_roi_index, -1);
    // undo of a press brings back the state before it (the deletion pushed nothing)
    const int depth = c.undo_depth();
    c.key_press(Qt::Key_Delete, {});
    EXPECT_EQ(c.undo_depth(), depth);
}

TEST(CanvasModelShapes, DrawThresholdsAndSubtract)
{
    TestCanvas c;
    c.set_shape_tool(QStringLiteral("rect"));
    // 0.0025 wide (1 px of 400) is dropped
    c.drag({0.2, 0.2}, {0.2025, 0.4});
    EXPECT_TRUE(c.shapes.empty());
    c.drag({0.2, 0.2}, {0.4, 0.5});
    ASSERT_EQ(c.shapes.size(), 1u);
    EXPECT_TRUE(c.shapes[0]->selected);
    EXPECT_EQ(c.selection_changed, 1);
    // Ctrl at the press gives a subtract shape even if released before the release
    c.set_shape_tool(QStringLiteral("ellipse"));
    c.keys = Qt::ControlModifier;
    c.mouse_press(TestCanvas::at(0.3, 0.3), Qt::LeftButton, c.keys);
    c.keys = {};
    c.mouse_move(TestCanvas::at(0.5, 0.6), Qt::LeftButton);
    c.mouse_release(TestCanvas::at(0.5, 0.6), Qt::LeftButton, {});
    ASSERT_EQ(c.shapes.size(), 2u);
    EXPECT_EQ(c.shapes[1]->blend_mode, QStringLiteral("subtract"));
    EXPECT_EQ(c.shapes[1]->color, QColor(255, 50, 50, 180));
    EXPECT_FALSE(c.shapes[0]->selected);
    EXPECT_TRUE(c.shapes[1]->selected);
    auto *e = dynamic_cast<EllipseShape *>(c.shapes[1].get());
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(e->cx, 0.4, 1e-9);
    EXPECT_NEAR(e->ry, 0.15, 1e-9);
}

TEST(CanvasModelShapes, PolygonClosesNearFirstAfterThree)
{
    TestCanvas c;
    c.set_shape_tool(QStringLiteral("polygon"));
    c.click(0.1, 0.1);
    c.click(0.3, 0.1);
    c.click(0.1025, 0.1); // 2 points: the near click adds a third
    ASSERT_EQ(c.shapes.size(), 1u);
    auto *poly = dynamic_cast<PolygonShape *>(c.shapes[0].get());
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->points.size(), 3u);
    c.click(0.1025, 0.1);
    EXPECT_TRUE(poly->closed);
    EXPECT_FALSE(c._active_polygon);
    EXPECT_EQ(c.shapes_changed, 1);
    // undo after a third point of a new polygon: an open 2-point polygon, not drawn on
    c.click(0.5, 0.5);
    c.click(0.7, 0.5);
    c.click(0.6, 0.8);
    c.undo();
    ASSERT_EQ(c.shapes.size(), 2u);
    auto *open = dynamic_cast<PolygonShape *>(c.shapes[1].get());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->points.size(), 2u);
    EXPECT_FALSE(c._active_polygon);
    c.click(0.8, 0.8);
    EXPECT_EQ(c.shapes.size(), 3u);
}

TEST(CanvasModelShapes, SelectMoveResizeByHandles)
{
    TestCanvas c;
    c.shapes.push_back(std::make_shared<RectShape>(0.1, 0.1, 0.3, 0.3));
    c.shapes.push_back(std::make_shared<RectShape>(0.5, 0.1, 0.7, 0.3));
    c.shapes.push_back(std::make_shared<RectShape>(0.5, 0.5, 0.7, 0.7));
    // select A, Shift-add B
    c.click(0.2, 0.2);
    c.keys = Qt::ShiftModifier;
    c.mouse_press(TestCanvas::at(0.6, 0.2), Qt::LeftButton, c.keys);
    c.mouse_release(TestCanvas::at(0.6, 0.2), Qt::LeftButton, c.keys);
    c.keys = {};
    EXPECT_TRUE(c.shapes[0]->selected && c.shapes[1]->selected && !c.shapes[2]->selected);
    // a press on a selected shape drags all selected ones
    c.drag({0.2, 0.2}, {0.25, 0.2});
    auto *a = static_cast<RectShape *>(c.shapes[0].get());
    auto *b = static_cast<RectShape *>(c.shapes[1].get());
    EXPECT_NEAR(a->x0, 0.15, 1e-9);
    EXPECT_NEAR(b->x0, 0.55, 1e-9);
    // Shift+press on selected B deselects it alone; the drag moves B alone
    c.keys = Qt::ShiftModifier;
    c.mouse_press(TestCanvas::at(0.6, 0.2), Qt::LeftButton, c.keys);
    c.keys = {};
    c.mouse_move(TestCanvas::at(0.6, 0.3), Qt::LeftButton);
    c.mouse_release(TestCanvas::at(0.6, 0.3), Qt::LeftButton, {});
    EXPECT_FALSE(b->selected);
    EXPECT_TRUE(a->selected);
    EXPECT_NEAR(b->y0, 0.2, 1e-9);
    EXPECT_NEAR(a->y0, 0.1, 1e-9);
    // handles: each corner of the selected A resizes that corner
    struct Case
    {
        const char *handle;
        QPointF from;
        QPointF to;
        std::array<double, 4> bounds;
    };
    const Case cases[] = {
        {"br", {0.35, 0.3}, {0.4, 0.45}, {0.15, 0.1, 0.4, 0.45}},
        {"tl", {0.15, 0.1}, {0.05, 0.05}, {0.05, 0.05, 0.4, 0.45}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.handle);
        const int before = c.shapes_changed;
        c.drag(k.from, k.to, 2);
        const auto bb = a->get_bounds();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(bb[std::size_t(i)], k.bounds[std::size_t(i)], 1e-9);
        EXPECT_EQ(c.shapes_changed, before + 3); // two moves and the release
    }
    // a miss deselects (with a signal) and falls through to a marquee
    const int sel = c.selection_changed;
    c.drag({0.9, 0.9}, {0.95, 0.95});
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(c.selection_changed, sel + 1);
    EXPECT_EQ(c.marquees.size(), 1u);
    // Escape deselects without a signal
    a->selected = true;
    c.key_press(Qt::Key_Escape, {});
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(c.selection_changed, sel + 1);
}

TEST(CanvasModelUndo, OrderDepthAndSnapshotContents)
{
    TestCanvas c;
    c.set_roi_rect(QRectF(0.1, 0.1, 0.2, 0.2));
    c.set_multi_roi_rects({QRectF(0.5, 0.5, 0.1, 0.1)});
    c.guides_v = {0.3};
    auto rect = std::make_shared<RectShape>(0.1, 0.1, 0.3, 0.3);
    rect->fading = 0.25;
    c.shapes.push_back(rect);
    c.push_undo();
    const CanvasSnapshot before = c._capture_state();
    // editing a live shape after the push leaves the snapshot alone
    rect->move(0.2, 0.2);
    EXPECT_NE(c._capture_state(), before);
    c.set_roi_rect(std::nullopt);
    c.set_multi_roi_rects({});
    c.guides_v.clear();
    c.undo();
    EXPECT_EQ(c._capture_state(), before);
    ASSERT_EQ(c.shapes.size(), 1u);
    EXPECT_NE(c.shapes[0], rect);
    EXPECT_FALSE(c.shapes[0]->selected);
    EXPECT_DOUBLE_EQ(c.shapes[0]->fading, 0.25);
    ASSERT_EQ(c.rois.size(), 1u);
    EXPECT_EQ(c.rois[0], QRectF(0.1, 0.1, 0.2, 0.2));

    // each left press is a step; 60 presses keep only 50
    TestCanvas d;
    for (int i = 0; i < 60; ++i) {
        d.guides_h.push_back(i);
        d.click(0.9, 0.9);
    }
    EXPECT_EQ(d.undo_depth(), 50);
    for (int i = 0; i < 50; ++i)
        d.undo();
    // the oldest kept snapshot is the one of the 11th press
    EXPECT_EQ(d.guides_h.size(), 11u);
    d.undo();
    EXPECT_EQ(d.guides_h.size(), 11u);
    // undo to a state without a single ROI reports an empty one
    d.rois.clear();
    d.set_roi_rect(QRectF(0.1, 0.1, 0.5, 0.5));
    d.click(0.5, 0.5);
    d.set_roi_rect(std::nullopt);
    d.push_undo();
    d.undo();
    ASSERT_EQ(d.rois.size(), 1u);
    EXPECT_TRUE(d.rois[0].isEmpty());
    d.clear_undo();
    EXPECT_EQ(d.undo_depth(), 0);
}

TEST(CanvasModelUndo, NoDanglingShapeAfterDeleteOrUndoDuringADrag)
{
    TestCanvas c;
    c.shapes.push_back(std::make_shared<RectShape>(0.1, 0.1, 0.3, 0.3));
    c.shapes.push_back(std::make_shared<RectShape>(0.5, 0.5, 0.7, 0.7));
    // drag A, delete it mid-drag, keep moving
    c.mouse_press(TestCanvas::at(0.2, 0.2), Qt::LeftButton, {});
    c.mouse_move(TestCanvas::at(0.22, 0.2), Qt::LeftButton);
    c.key_press(Qt::Key_Delete, {});
    EXPECT_EQ(c.shapes.size(), 1u);
    c.mouse_move(TestCanvas::at(0.3, 0.2), Qt::LeftButton);
    c.mouse_release(TestCanvas::at(0.3, 0.2), Qt::LeftButton, {});
    // undo brings A back; resizing one then undoing mid-resize
    c.undo();
    ASSERT_EQ(c.shapes.size(), 2u);
    c.click(0.2, 0.2);
    c.mouse_press(TestCanvas::at(0.3, 0.3), Qt::LeftButton, {}); // the br handle
    EXPECT_TRUE(c._resizing_shape);
    c.undo();
    EXPECT_FALSE(c._resizing_shape);
    c.mouse_move(TestCanvas::at(0.4, 0.4), Qt::LeftButton);
    c.mouse_release(TestCanvas::at(0.4, 0.4), Qt::LeftButton, {});
    c.clear_all_shapes();
    EXPECT_TRUE(c.shapes.empty());
    c.mouse_move(TestCanvas::at(0.5, 0.4), Qt::LeftButton);
    c.undo();
    EXPECT_EQ(c.shapes.size(), 2u);
}

} // namespace
} // namespace zentile
