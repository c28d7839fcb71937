// The ROI bar's handlers on real buttons: the mode table, named ROIs and the ROI
// written into the state and the selected group.

#include "../support/scripted_dialogs.h"
#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/roi_bar.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QTreeWidget>

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

class RoiBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (QPushButton **b :
             {&buttons.roi_mode, &buttons.multi_roi, &buttons.save, &buttons.load, &buttons.reset})
            *b = new QPushButton(QStringLiteral("b"), &host);
        buttons.roi_mode->setCheckable(true);
        buttons.multi_roi->setCheckable(true);
        canvas = new InteractiveLabel(state, &host);
        bar = std::make_unique<RoiBar>(state, services, *canvas, buttons);
        host.show();
    }
    QWidget host;
    ProjectState state;
    FakeServices services;
    RoiBarButtons buttons;
    InteractiveLabel *canvas = nullptr;
    std::unique_ptr<RoiBar> bar;

    // Clicks "Load ROI" and, once its pop-up menu shows, notes it and presses the keys.
    struct MenuSeen
    {
        QStringList items;
        QPoint top_left;
        bool shown = false;
    };
    MenuSeen click_load(const std::vector<Qt::Key> &keys)
    {
        MenuSeen seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible() || seen.shown)
                return;
            seen.shown = true;
            for (QAction *a : menu->actions())
                seen.items << a->text();
            seen.top_left = menu->geometry().topLeft();
            for (Qt::Key k : keys)
                QTest::keyClick(menu, k);
        });
        poll.start();
        QTest::mouseClick(buttons.load, Qt::LeftButton);
        poll.stop();
        return seen;
    }
};

TEST_F(RoiBarTest, ModeButtonsTable)
{
    struct Step
    {
        QPushButton *RoiBarButtons::*button;
        bool mode_roi;
        bool multi;
        bool define_checked;
        bool box_checked;
    };
    const std::vector<std::vector<Step>> sequences = {
        {{&RoiBarButtons::roi_mode, true, false, true, false},
         {&RoiBarButtons::multi_roi, true, true, false, true},
         {&RoiBarButtons::multi_roi, false, false, false, false}},
        {{&RoiBarButtons::multi_roi, true, true, false, true},
         {&RoiBarButtons::roi_mode, true, false, true, false}},
    };
    for (const auto &seq : sequences) {
        canvas->set_roi_mode(false);
        canvas->set_multi_roi_mode(false);
        buttons.roi_mode->setChecked(false);
        buttons.multi_roi->setChecked(false);
        int i = 0;
        for (const Step &s : seq) {
            SCOPED_TRACE(i++);
            QTest::mouseClick(buttons.*s.button, Qt::LeftButton);
            EXPECT_EQ(canvas->mode_roi, s.mode_roi);
            EXPECT_EQ(canvas->multi_roi_mode, s.multi);
            EXPECT_EQ(buttons.roi_mode->isChecked(), s.define_checked);
            EXPECT_EQ(buttons.multi_roi->isChecked(), s.box_checked);
        }
    }
    EXPECT_EQ(services.status(),
              QStringLiteral(
                  "ROI Mode: Draw a green rectangle on the Interactive Workspace to define export crop."));
}

TEST_F(RoiBarTest, NamedRoisKeepTheirFirstPlace)
{
    QTest::mouseClick(buttons.save, Qt::LeftButton);
    EXPECT_EQ(services.statuses, QStringList{QStringLiteral("No active ROI to save.")});
    EXPECT_TRUE(services.scripted.asked.isEmpty());
    QTest::mouseClick(buttons.load, Qt::LeftButton);
    EXPECT_EQ(services.status(), QStringLiteral("No saved ROIs available."));

    const auto save = [&](const QRectF &r, std::optional<QString> name) {
        canvas->set_roi_rect(r);
        services.scripted.texts.push_back(name);
        QTest::mouseClick(buttons.save, Qt::LeftButton);
    };
    save(QRectF(0.1, 0.1, 0.2, 0.2), QStringLiteral("A"));
    save(QRectF(0.2, 0.2, 0.2, 0.2), QStringLiteral("B"));
    save(QRectF(0.3, 0.3, 0.2, 0.2), QStringLiteral("A"));
    save(QRectF(0.4, 0.4, 0.2, 0.2), std::nullopt);         // cancelled
    save(QRectF(0.4, 0.4, 0.2, 0.2), QString());            // empty
    save(QRectF(0.5, 0.5, 0.2, 0.2), QStringLiteral("  ")); // kept as typed
    ASSERT_EQ(bar->saved_rois().size(), 3u);
    EXPECT_EQ(bar->saved_rois()[0].first, QStringLiteral("A"));
    EXPECT_EQ(bar->saved_rois()[0].second, QRectF(0.3, 0.3, 0.2, 0.2));
    EXPECT_EQ(bar->saved_rois()[2].first, QStringLiteral("  "));
    EXPECT_EQ(services.scripted.asked.last(), QStringLiteral("Save ROI | Name for this ROI:"));

    // loading while box-unwrap mode is on: single-ROI mode, no roi_changed
    QTest::mouseClick(buttons.multi_roi, Qt::LeftButton);
    QSignalSpy roi(canvas, &InteractiveLabel::roi_changed);
    // the pop-up menu under the button: the second name, by the keyboard
    const MenuSeen seen = click_load({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    ASSERT_TRUE(seen.shown) << "a pop-up menu opens";
    EXPECT_TRUE(services.scripted.offered.empty()) << "no list dialog";
    EXPECT_EQ(seen.items, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("  ")}));
    EXPECT_EQ(seen.top_left, buttons.load->mapToGlobal(QPoint(0, buttons.load->height())))
        << "just below the button, at its left edge";
    EXPECT_EQ(roi.count(), 0);
    ASSERT_TRUE(state.roi());
    EXPECT_DOUBLE_EQ(state.roi()->x, 0.2);
    EXPECT_TRUE(canvas->mode_roi);
    EXPECT_FALSE(canvas->multi_roi_mode);
    EXPECT_TRUE(buttons.roi_mode->isChecked());
    EXPECT_FALSE(buttons.multi_roi->isChecked());

    // closing the menu without a choice changes nothing
    const MenuSeen closed = click_load({Qt::Key_Down, Qt::Key_Escape});
    ASSERT_TRUE(closed.shown);
    EXPECT_DOUBLE_EQ(state.roi()->x, 0.2);
}

TEST_F(RoiBarTest, CanvasRoiReachesTheStateAndTheSelectedGroup)
{
    state.load_shader_groups(
        Json::array({Json::object({{"name", "Front"}}), Json::object({{"name", "Back"}})}));
    QSignalSpy refresh(bar.get(), &RoiBar::group_preview_requested);
    // no group selected: only the state and the status
    bar->on_group_roi_changed(QRectF(0.1, 0.2, 0.3, 0.4));
    ASSERT_TRUE(state.roi());
    EXPECT_DOUBLE_EQ(state.roi()->h, 0.4);
    EXPECT_EQ(services.status(), QStringLiteral("ROI Updated (Global)"));
    QTest::qWait(2 * kPreviewRefreshCoalesceMs + 30);
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_FALSE(state.shader_groups()[0].contains("roi_rect"));
    // the second group selected: it gets roi_rect, the preview is refreshed
    QTreeWidget tree;
    new QTreeWidgetItem(&tree, {QStringLiteral("Front")});
    auto *back = new QTreeWidgetItem(&tree, {QStringLiteral("Back")});
    auto *entry = new QTreeWidgetItem(back, {QStringLiteral("• Red")});
    bar->set_group_tree(&tree);
    entry->setSelected(true); // an entry row stands for its group
    bar->on_group_roi_changed(QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(state.shader_groups()[1]["roi_rect"], Json::array({0.1, 0.2, 0.3, 0.4}));
    QTest::qWait(2 * kPreviewRefreshCoalesceMs + 30);
    EXPECT_EQ(refresh.count(), 1);
    // too small (an empty rectangle): cleared everywhere
    bar->on_group_roi_changed(QRectF());
    EXPECT_FALSE(state.roi());
    EXPECT_EQ(services.status(), QStringLiteral("ROI Cleared (Global)"));
    EXPECT_FALSE(state.shader_groups()[1].contains("roi_rect"));
    // reset: the group loses roi_rect, the box ROIs stay
    bar->on_group_roi_changed(QRectF(0.1, 0.2, 0.3, 0.4));
    canvas->set_multi_roi_rects({QRectF(0.5, 0.5, 0.1, 0.1)});
    emit canvas->multi_rois_changed();
    ASSERT_EQ(state.multi_rois().size(), 1u);
    QTest::mouseClick(buttons.reset, Qt::LeftButton);
    EXPECT_FALSE(state.roi());
    EXPECT_FALSE(canvas->roi_rect());
    EXPECT_FALSE(state.shader_groups()[1].contains("roi_rect"));
    EXPECT_EQ(canvas->multi_roi_rects().size(), 1u);
    EXPECT_EQ(services.status(), QStringLiteral("ROI Reset. Export will use full page."));
    // the state's ROI set elsewhere (a product switch) reaches the canvas
    state.set_roi(NormRect{0.2, 0.3, 0.4, 0.5});
    ASSERT_TRUE(canvas->roi_rect());
    EXPECT_EQ(*canvas->roi_rect(), QRectF(0.2, 0.3, 0.4, 0.5));
}

// Moving the ROI with the mouse renders the combined preview once the drag has been
// quiet for the coalescing interval, not at every interval of the drag.
TEST_F(RoiBarTest, AnRoiDragRendersThePreviewAfterItGoesQuiet)
{
    host.resize(700, 500);
    canvas->setGeometry(0, 0, 600, 400);
    QPixmap page(600, 400);
    page.fill(Qt::white);
    canvas->setPixmap(page);
    state.load_shader_groups(Json::array({Json::object({{"name", "Front"}})}));
    QTreeWidget tree;
    (new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Front")}))->setSelected(true);
    bar->set_group_tree(&tree);
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);
    canvas->set_roi_rect(QRectF(0.2, 0.2, 0.3, 0.3));
    QSignalSpy renders(bar.get(), &RoiBar::group_preview_requested);
    QTest::qWait(3 * kPreviewRefreshCoalesceMs);
    renders.clear();

    const auto at = [this](double nx, double ny) {
        const QRectF f = canvas->_get_final_rect();
        return QPoint(int(f.x() + nx * f.width()), int(f.y() + ny * f.height()));
    };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(0.3, 0.3));
    // a steady drag of 40 moves, one every quarter of the interval
    for (int i = 1; i <= 40; ++i) {
        const QPoint p = at(0.3 + i * 0.005, 0.3 + i * 0.003);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), canvas->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(canvas, &move);
        QTest::qWait(kPreviewRefreshCoalesceMs / 4);
    }
    const int during = int(renders.count());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(0.5, 0.42));
    EXPECT_LE(during, 2) << "the preview rendered while the ROI was still moving";
    EXPECT_TRUE(QTest::qWaitFor([&] { return renders.count() > during; }, 2000));
    QTest::qWait(3 * kPreviewRefreshCoalesceMs);
    EXPECT_EQ(renders.count(), during + 1) << "one render once the drag is quiet";
    ASSERT_TRUE(state.roi());
    EXPECT_GT(state.roi()->x, 0.25);
}

} // namespace
} // namespace zentile::test
