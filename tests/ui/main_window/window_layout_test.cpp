// The window at its default and minimum sizes, read as a user would see it.

#include "ui/main_window/zentile_app.h"

#include "../../support/test_support.h"
#include "ui/main_window/frame_rules.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/studio/standard_material_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace zentile {
namespace {

class WindowLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::test_output_dir();
        qputenv("ZENTILE_ROOT", QFile::encodeName(root));
        test::write_file(root + QStringLiteral("/config/dcc_paths.json"),
                         R"({"blender": "", "c4d": "", "houdini": ""})");
        w = std::make_unique<ZentileApp>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override
    {
        w.reset();
        qunsetenv("ZENTILE_ROOT");
    }

    QString root;
    std::unique_ptr<ZentileApp> w;
};

// A wheel turn sent to the widget under a global point, as the window system would.
void wheel_at(QWidget *target, QPoint local, int delta_y)
{
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(0, 0), QPoint(0, delta_y),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

// The scroll bar of the first scroll area around w that can scroll, or null.
QScrollBar *scrolling_bar_around(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *a = qobject_cast<QScrollArea *>(p); a && a->verticalScrollBar()->maximum() > 0)
            return a->verticalScrollBar();
    return nullptr;
}

TEST_F(WindowLayout, MaterialPanelScrollsWithAVisibleBarAndTheWheelLeavesSlidersAlone)
{
    ASSERT_EQ(w->size(), QSize(1400, 850));
    w->main_tabs()->setCurrentIndex(TAB_STUDIO);
    QTest::qWait(50);
    auto *panel = w->shader_studio()->material_panel;
    panel->load_layer(QStringLiteral("Base Color (fond)"), Json{{"metallic", 1.0}});
    auto *panel_scroll = qobject_cast<QScrollArea *>(panel->parentWidget()->parentWidget());
    ASSERT_NE(panel_scroll, nullptr);
    QTest::qWait(50);
    QDir().mkpath(QStringLiteral("screens"));
    w->grab().save(QStringLiteral("screens/studio_1400x850.png"));

    // The panel's own area keeps its height inside its box, and every slider row its own.
    EXPECT_GE(panel_scroll->height(), 260);
    EXPECT_TRUE(panel_scroll->parentWidget()->rect().contains(panel_scroll->geometry()));
    const QList<QSlider *> sliders = {panel->metallic, panel->roughness, panel->reflection, panel->coating,
                                      panel->opacity};
    for (QSlider *s : sliders)
        EXPECT_EQ(s->height(), 20) << s->objectName().toStdString();

    // Sliders out of sight can be reached by a scroll bar the user sees.
    QScrollBar *bar = nullptr;
    for (QSlider *s : sliders) {
        const QRect seen = s->visibleRegion().boundingRect();
        if (seen.size() != s->size()) {
            bar = scrolling_bar_around(s);
            ASSERT_NE(bar, nullptr) << s->objectName().toStdString() << " is hidden and nothing scrolls";
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GE(bar->width(), 8);
        }
    }
    if (!bar)
        bar = scrolling_bar_around(panel->metallic);
    ASSERT_NE(bar, nullptr) << "at 1400 x 850 the studio column is taller than the window";

    // The wheel over the unfocused slider scrolls, and the slider keeps its value.
    QSlider *s = panel->metallic;
    ASSERT_FALSE(s->hasFocus());
    bar->setValue(0);
    QTest::qWait(20);
    wheel_at(s, s->rect().center(), -120);
    QTest::qWait(20);
    EXPECT_EQ(s->value(), 100);
    EXPECT_GT(bar->value(), 0);

    // With the focus the slider takes the wheel.
    QApplication::setActiveWindow(w.get());
    s->setFocus();
    QTest::qWait(20);
    ASSERT_TRUE(s->hasFocus());
    wheel_at(s, s->rect().center(), -120);
    QTest::qWait(20);
    EXPECT_LT(s->value(), 100);
}

} // namespace
} // namespace zentile
