#include "../project/project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/mask_shapes/mask_shape.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/main_window/frame_rules.h"
#include "ui/mask_designer/tab_handoff.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QDir>
#include <QImage>
#include <QSet>

namespace zentile::test {
namespace {

class TabHandoffTest : public ProjectWindowTest
{
protected:
    // beer_brand_label.ai with two products on the real bottle model.
    bool load_real()
    {
        const QString ai = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf/beer_brand_label.ai");
        const QString obj = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/obj/shop_bottle.obj");
        if (!QFileInfo::exists(ai) || !QFileInfo::exists(obj))
            return false;
        set_up_project(QStringLiteral("Beer"), ai, obj, QStringLiteral("Bottle"));
        add_product(obj, QStringLiteral("Bottle 🍺 B"));
        click(tab->btn_start());
        return wait_load_end(60000);
    }
    bool wait_ready()
    {
        return QTest::qWaitFor(
            [this] {
                return status_line(*window)->text() == QStringLiteral("Ready") &&
                       QApplication::overrideCursor() == nullptr;
            },
            60000);
    }
};

TEST_F(TabHandoffTest, StudioIsPreparedOnceWhileNothingChangesAndUndoDoesNotCrossProducts)
{
    if (!load_real())
        GTEST_SKIP() << "the shared fixtures are absent";
    ASSERT_EQ(window->main_tabs()->currentIndex(), TAB_MASK_DESIGNER);
    TabHandoff &handoff = *window->app().handoff();
    const int after_load = handoff.full_preparations(); // the load's switch prepared it

    // Entering the studio with nothing changed only repaints its viewer.
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), after_load);
    // A changed ROI makes the next entry run in full.
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    window->app().state().set_roi(NormRect{0.1, 0.1, 0.6, 0.6});
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), after_load + 1);
    EXPECT_EQ(window->app().state().active_product()->at("roi"), Json::array({0.1, 0.1, 0.6, 0.6}));
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), after_load + 1);
    // The product turned cylindrical (its previews are widened now) prepares again;
    // a change that keeps the widening does not.
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    (*window->app().state().active_product())["projection_params"] = Json{{"type", "Cylindrical"},
                                                                          {"axis", "+Y"}};
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), after_load + 2);
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    (*window->app().state().active_product())["projection_params"]["axis"] = "+X";
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), after_load + 2);

    // A shape drawn for the first product cannot be undone from the second.
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    InteractiveLabel *canvas = window->mask_designer()->workspace()->preview_label();
    canvas->push_undo();
    canvas->shapes.push_back(std::make_shared<RectShape>(0.1, 0.1, 0.3, 0.3));
    ASSERT_GT(canvas->undo_depth(), 0);
    window->mask_designer()->target_pane()->active_asset_combo()->setCurrentIndex(1);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(canvas->undo_depth(), 0);
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->shapes.size(), 1u) << "Ctrl+Z after a switch does nothing";

    // Every tab, as a user sees it after this work: kept for review in build/screens.
    const QString screens = QStringLiteral(ZENTILE_BIN_DIR "/../screens");
    QDir().mkpath(screens);
    const char *names[] = {"project", "mask_designer", "staging", "studio", "setup"};
    for (int i = TAB_PROJECT; i <= TAB_SETUP; ++i) {
        window->main_tabs()->setCurrentIndex(i);
        if (i == TAB_STUDIO) {
            ASSERT_TRUE(wait_ready());
        }
        QTest::qWait(400);
        const QImage shot = window->grab().toImage();
        shot.save(screens + QLatin1Char('/') + QLatin1String(names[i]) + QStringLiteral(".png"));
        QSet<QRgb> colours;
        for (int y = 0; y < shot.height() && colours.size() < 50; y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        EXPECT_GE(colours.size(), 50) << names[i] << " looks blank";
    }
}

TEST_F(TabHandoffTest, BoxUnwrapRoisAloneMakeTheNextStudioEntryRunInFull)
{
    if (!load_real())
        GTEST_SKIP() << "the shared fixtures are absent";
    TabHandoff &handoff = *window->app().handoff();
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    const int before = handoff.full_preparations();

    // two box-unwrap rectangles drawn on the workspace, nothing else changed
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    InteractiveLabel *canvas = window->mask_designer()->workspace()->preview_label();
    click(window->mask_designer()->workspace()->btn_multi_roi());
    canvas->fit_zoom();
    const auto at = [canvas](double nx, double ny) {
        const QRectF f = canvas->_get_final_rect();
        return QPoint(int(f.x() + nx * f.width() + 0.5), int(f.y() + ny * f.height() + 0.5));
    };
    const auto drag = [&](QPointF a, QPointF b) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(a.x(), a.y()));
        for (int i = 1; i <= 5; ++i) {
            const QPointF p = a + (b - a) * (i / 5.0);
            QMouseEvent move(QEvent::MouseMove, QPointF(at(p.x(), p.y())),
                             canvas->mapToGlobal(QPointF(at(p.x(), p.y()))), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(b.x(), b.y()));
    };
    drag({0.1, 0.2}, {0.4, 0.7});
    drag({0.5, 0.2}, {0.8, 0.7});
    ASSERT_EQ(window->app().state().multi_rois().size(), 2u);
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), before + 1) << "the studio keeps the uncropped base";
    // and nothing changed since: the next entry only repaints
    window->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    window->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ASSERT_TRUE(wait_ready());
    EXPECT_EQ(handoff.full_preparations(), before + 1);
}

// Entering the studio and the staging tab without products: their combos show
// "No Products Found", not an empty row.
TEST_F(TabHandoffTest, TabsEnteredWithoutProductsShowNoProductsFound)
{
    ASSERT_TRUE(window->app().state().products().empty());
    for (const int t : {int(TAB_STAGING), int(TAB_STUDIO)}) {
        window->main_tabs()->setCurrentIndex(t);
        ASSERT_TRUE(wait_ready());
    }
    EXPECT_EQ(window->staging_tab()->active_asset_combo()->currentText(), QStringLiteral("No Products Found"));
    EXPECT_EQ(window->shader_studio()->active_asset_combo()->currentText(),
              QStringLiteral("No Products Found"));
}

} // namespace
} // namespace zentile::test
