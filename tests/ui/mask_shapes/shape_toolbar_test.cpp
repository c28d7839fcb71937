// The shape toolbar as a user meets it: buttons, the fading controls following each
// other, and the toolbar following the canvas's selection.

#include "../support/scripted_dialogs.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/shape_commands.h"
#include "ui/mask_shapes/shape_toolbar.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

TEST(ShapeToolbar, FadingControlsFollowEachOtherWithoutLoops)
{
    ShapeToolbar bar;
    bar.show();
    QSignalSpy fading(&bar, &ShapeToolbar::fading_changed);
    bar.set_fading(0.257);
    EXPECT_EQ(bar.fading_slider()->value(), 25);
    EXPECT_DOUBLE_EQ(bar.fading_spinbox()->value(), 25.7);
    bar.set_fading(0.29); // 0.29 x 100 = 28.999...: truncated
    EXPECT_EQ(bar.fading_slider()->value(), 28);
    EXPECT_EQ(fading.count(), 0);
    bar.set_fading_enabled(true);
    bar.fading_slider()->setValue(40);
    ASSERT_EQ(fading.count(), 1);
    EXPECT_DOUBLE_EQ(fading.last()[0].toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(bar.fading_spinbox()->value(), 40.0);
    bar.fading_spinbox()->setValue(12.3);
    EXPECT_DOUBLE_EQ(fading.last()[0].toDouble(), 0.123);
    EXPECT_EQ(bar.fading_slider()->value(), 12);
    EXPECT_DOUBLE_EQ(bar.fading_spinbox()->value(), 12.3); // no feedback from the slider
}

TEST(ShapeToolbar, ToolButtonsReemitAndStayExclusive)
{
    ShapeToolbar bar;
    bar.show();
    QSignalSpy tools(&bar, &ShapeToolbar::tool_changed);
    EXPECT_TRUE(bar.btn_select()->isChecked());
    QTest::mouseClick(bar.btn_rect(), Qt::LeftButton);
    QTest::mouseClick(bar.btn_rect(), Qt::LeftButton);
    ASSERT_EQ(tools.count(), 2);
    EXPECT_EQ(tools[1][0].toString(), QStringLiteral("rect"));
    EXPECT_TRUE(bar.btn_rect()->isChecked());
    EXPECT_FALSE(bar.btn_select()->isChecked());
    QSignalSpy del(&bar, &ShapeToolbar::delete_selected);
    QSignalSpy clear(&bar, &ShapeToolbar::clear_shapes);
    QTest::mouseClick(bar.btn_delete(), Qt::LeftButton);
    QTest::mouseClick(bar.btn_clear(), Qt::LeftButton);
    EXPECT_EQ(del.count(), 1);
    EXPECT_EQ(clear.count(), 1);
    EXPECT_EQ(bar.btn_select()->text(), QStringLiteral("⊹ Select"));
    EXPECT_EQ(bar.fading_spinbox()->suffix(), QStringLiteral(" %"));
}

TEST(ShapeCommands, SelectionDrivesTheFadingControls)
{
    ShapeToolbar bar;
    InteractiveLabel canvas;
    FakeServices services;
    ShapeCommands commands(bar, canvas, services);
    auto a = std::make_shared<RectShape>(0.1, 0.1, 0.2, 0.2);
    auto b = std::make_shared<RectShape>(0.3, 0.3, 0.4, 0.4);
    a->fading = 0.257;
    canvas.shapes = {a, b};
    struct Case
    {
        bool a_selected;
        bool b_selected;
        bool enabled;
        int slider;
    };
    const Case cases[] = {{false, false, false, 0}, {true, false, true, 25}, {true, true, false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slider);
        a->selected = c.a_selected;
        b->selected = c.b_selected;
        emit canvas.shape_selection_changed();
        EXPECT_EQ(bar.fading_slider()->isEnabled(), c.enabled);
        EXPECT_EQ(bar.fading_spinbox()->isEnabled(), c.enabled);
        EXPECT_EQ(bar.fading_slider()->value(), c.slider);
    }
    // fading reaches every selected shape, without an undo step
    bar.set_fading_enabled(true);
    bar.fading_slider()->setValue(50);
    EXPECT_DOUBLE_EQ(a->fading, 0.5);
    EXPECT_DOUBLE_EQ(b->fading, 0.5);
    EXPECT_EQ(canvas.undo_depth(), 0);
    // a tool change away from the polygon leaves it open; the next click starts anew
    commands._on_shape_tool_changed(QStringLiteral("polygon"));
    EXPECT_EQ(services.status(),
              QStringLiteral("Shape tool: Click to add points, click near first point to close"));
    canvas._active_polygon = std::make_shared<PolygonShape>();
    commands._on_shape_tool_changed(QStringLiteral("rect"));
    EXPECT_FALSE(canvas._active_polygon);
    EXPECT_EQ(canvas.shape_tool, QStringLiteral("rect"));
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    commands._on_shape_tool_changed(QStringLiteral("select"));
    EXPECT_EQ(services.status(), QStringLiteral("Shape tool: Select / Move"));
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
} // namespace zentile::test
