// Canvas clicks and marquees turned into selections of the two source lists, on
// real list widgets over synthetic element records.

#include "ui/elements/picking_controller.h"

#include "core/project/project_state.h"
#include "core/util/text.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/ink_preview.h"

#include "../support/scripted_dialogs.h"
#include "synthetic_page.h"

#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace zentile::test {
namespace {

const PageSize kPage{200.0, 100.0};
const char *kBg = "Fill (0.90,0.90,0.90)";
const char *kRed = "Fill (1.00,0.00,0.00)";
const char *kBlue = "Fill (0.00,0.00,1.00)";
const char *kImg = "Image (xref=7)";

// elem_0 background (over half the page), elem_1 and elem_2 red squares, elem_3 a
// blue square, elem_4 an image, elem_5 the cut line, elem_6 a text.
SyntheticPage pick_page()
{
    SyntheticPage p;
    p.path(kBg, {0, 0, 200, 60});
    p.path(kRed, {10, 10, 20, 20});
    p.path(kRed, {30, 10, 40, 20});
    p.path(kBlue, {50, 10, 60, 20});
    p.image(kImg, {100, 50, 140, 90});
    p.path("ZT_CUT", {0, 95, 200, 97}, "stroke");
    p.text("Text (0.00,0.00,0.00)", {150, 10, 190, 30}, "label");
    return p;
}

class PickingTest : public ::testing::Test
{
protected:
    void load(const SyntheticPage &page)
    {
        colors = page.build();
        tree.populate_from_extractor(*colors);
        populate_color_list(list, *colors);
        tabs.setCurrentIndex(0);
    }
    void SetUp() override
    {
        tabs.addTab(&tree, QStringLiteral("ELEMENTS"));
        tabs.addTab(&list, QStringLiteral("INKS / COLORS"));
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        picker.set_document([this] { return PickingController::Document{colors.get(), kPage}; });
        load(pick_page());
    }
    void TearDown() override
    {
        // the tab widget must not delete the lists it shows
        tabs.removeTab(1);
        tabs.removeTab(0);
        tree.setParent(nullptr);
        list.setParent(nullptr);
    }
    std::vector<std::string> inks_selected() const
    {
        std::vector<std::string> keys;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected())
                keys.push_back(u8(list.item(i)->data(Qt::UserRole).toString()));
        return keys;
    }
    void select_only(const char *id)
    {
        tree.clearSelection();
        if (id)
            tree.row_of_element(id)->setSelected(true);
    }

    ProjectState state;
    FakeServices services;
    ElementTreeWidget tree;
    QListWidget list;
    QTabWidget tabs;
    FakeCanvas canvas;
    std::shared_ptr<ColorExtractor> colors;
    PickingController picker{state, services, tree, list, tabs, canvas};
};

using Ids = std::vector<std::string>;

TEST_F(PickingTest, ElementClicksByModifier)
{
    struct Case
    {
        const char *name;
        const char *before; // selected before the click
        double nx, ny;
        bool ctrl, shift;
        Ids chosen;
        QString status;
    };
    const QString red_pick = QStringLiteral("Picked Element: elem_1 (Fill (1.00,0.00,0.00))");
    const Case cases[] = {
        {"plain click replaces",
         "elem_3",
         0.075,
         0.15,
         false,
         false,
         {"elem_1"},
         QStringLiteral("Selected 1 elements")},
        {"ctrl adds",
         "elem_3",
         0.075,
         0.15,
         true,
         false,
         {"elem_1", "elem_3"},
         QStringLiteral("Selected 2 elements")},
        {"ctrl toggles off", "elem_1", 0.075, 0.15, true, false, {}, red_pick},
        {"shift takes the whole ink",
         "elem_3",
         0.075,
         0.15,
         false,
         true,
         {"elem_1", "elem_2"},
         QStringLiteral("Selected 2 elements")},
        {"ctrl+shift adds the ink",
         "elem_3",
         0.075,
         0.15,
         true,
         true,
         {"elem_1", "elem_2", "elem_3"},
         QStringLiteral("Selected 3 elements")},
        {"a click on the background picks it",
         nullptr,
         0.4,
         0.4,
         false,
         false,
         {"elem_0"},
         QStringLiteral("Selected 1 elements")},
        {"plain miss clears",
         "elem_3",
         0.05,
         0.8,
         false,
         false,
         {},
         QStringLiteral("No element found at cursor.")},
        {"miss with ctrl changes nothing",
         "elem_3",
         0.05,
         0.8,
         true,
         false,
         {"elem_3"},
         QStringLiteral("before")},
        {"miss with shift changes nothing",
         "elem_3",
         0.05,
         0.8,
         false,
         true,
         {"elem_3"},
         QStringLiteral("before")},
        {"cut line cannot be selected",
         "elem_3",
         0.5,
         0.96,
         false,
         false,
         {},
         QStringLiteral("Picked Element: elem_5 (ZT_CUT)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        select_only(c.before);
        services.set_status(QStringLiteral("before"));
        picker.on_preview_clicked(c.nx, c.ny, c.ctrl, c.shift);
        EXPECT_EQ(tree.get_selected_element_ids(), c.chosen);
        EXPECT_EQ(services.status(), c.status);
        EXPECT_EQ(canvas.boxes.size(), c.chosen.size()) << "one outline per chosen element";
    }
    // the ink row of a shift pick is expanded
    picker.on_preview_clicked(0.275, 0.15, false, true);
    EXPECT_TRUE(tree.row_of_element("elem_3")->parent()->isExpanded());
}

TEST_F(PickingTest, InkClicksNeverDeselect)
{
    tabs.setCurrentIndex(1);
    ASSERT_EQ(picker.mode(), PickMode::inks);
    picker.on_preview_clicked(0.075, 0.15, false, false);
    EXPECT_EQ(inks_selected(), (Ids{kRed}));
    EXPECT_EQ(services.status(), QStringLiteral("Picked Ink: ") + qs(kRed));
    EXPECT_EQ(canvas.boxes.size(), 2u) << "both red squares outlined";

    picker.on_preview_clicked(0.175, 0.15, true, false); // the other red square, ctrl
    EXPECT_EQ(inks_selected(), (Ids{kRed})) << "ctrl keeps a selected ink selected";
    picker.on_preview_clicked(0.275, 0.15, true, false);
    EXPECT_EQ(inks_selected(), (Ids{kRed, kBlue}));
    EXPECT_EQ(canvas.boxes.size(), 3u);
    EXPECT_TRUE(tree.get_selected_element_ids().empty()) << "the tree is left alone";

    picker.on_preview_clicked(0.05, 0.8, true, false);
    EXPECT_EQ(inks_selected(), (Ids{kRed, kBlue}));
    EXPECT_EQ(services.status(), QStringLiteral("No color found at cursor."));
    picker.on_preview_clicked(0.05, 0.8, false, false);
    EXPECT_TRUE(inks_selected().empty());
    EXPECT_TRUE(canvas.boxes.empty());
    EXPECT_EQ(services.status(), QStringLiteral("No color found at cursor."));

    // the cut line is an ordinary ink in this list
    picker.on_preview_clicked(0.5, 0.96, false, false);
    EXPECT_EQ(inks_selected(), (Ids{"ZT_CUT"}));
}

TEST_F(PickingTest, MarqueesSelectByModeAndHighlightOnce)
{
    // over the two red squares and the blue one (the background is over half the page)
    const int sets = canvas.set_calls, clears = canvas.clear_calls;
    picker.on_marquee_select(0.0, 0.0, 0.35, 0.25, false, false);
    EXPECT_EQ(tree.get_selected_element_ids(), (Ids{"elem_1", "elem_2", "elem_3"}));
    EXPECT_EQ(canvas.set_calls - sets, 1);
    EXPECT_EQ(canvas.clear_calls - clears, 0);
    EXPECT_TRUE(tree.row_of_element("elem_1")->parent()->isExpanded());
    EXPECT_EQ(services.status(), QStringLiteral("Selected 3 elements"));

    // ctrl deselects what it finds; a checked row stays chosen
    tree.row_of_element("elem_1")->setCheckState(0, Qt::Checked);
    picker.on_marquee_select(0.0, 0.0, 0.22, 0.25, true, false);
    EXPECT_EQ(tree.get_selected_element_ids(), (Ids{"elem_1", "elem_3"}));

    // shift adds without clearing
    picker.on_marquee_select(0.7, 0.05, 1.0, 0.35, false, true);
    EXPECT_EQ(tree.get_selected_element_ids(), (Ids{"elem_1", "elem_3", "elem_6"}));

    // over the image: nothing in element mode, its ink in ink mode
    picker.on_marquee_select(0.45, 0.45, 0.75, 0.95, false, false);
    EXPECT_EQ(tree.get_selected_element_ids(), (Ids{"elem_1"}));
    tabs.setCurrentIndex(1);
    picker.on_marquee_select(0.45, 0.45, 0.75, 0.95, false, false);
    EXPECT_EQ(inks_selected(), (Ids{kImg}));
    EXPECT_TRUE(canvas.boxes.empty()) << "images contribute no ink outline";
    picker.on_marquee_select(0.0, 0.0, 0.35, 0.25, false, true);
    EXPECT_EQ(inks_selected(), (Ids{kRed, kBlue, kImg}));
    picker.on_marquee_select(0.0, 0.0, 0.12, 0.25, true, false);
    EXPECT_EQ(inks_selected(), (Ids{kBlue, kImg}));
}

TEST_F(PickingTest, LargeMarqueeAndInkCap)
{
    SyntheticPage p;
    for (int i = 0; i < 5000; ++i)
        p.path(kRed, {double(i % 190), double(i / 190 % 90), double(i % 190) + 2, double(i / 190 % 90) + 2});
    load(p);
    const int sets = canvas.set_calls;
    picker.on_marquee_select(0.0, 0.0, 1.0, 1.0, false, false);
    EXPECT_EQ(tree.get_selected_element_ids().size(), 5000u);
    EXPECT_EQ(canvas.set_calls - sets, 1) << "one highlight run per marquee";
    EXPECT_EQ(canvas.boxes.size(), 5000u) << "element highlights have no cap";

    tabs.setCurrentIndex(1);
    list.item(0)->setSelected(true);
    EXPECT_EQ(canvas.boxes.size(), 3001u);
    // switching back: element highlights run only on changes in element mode
    tabs.setCurrentIndex(0);
    picker.sync_preview_highlights();
    EXPECT_TRUE(canvas.boxes.empty());
}

TEST_F(PickingTest, MouseClicksNeverSelectCutLineRows)
{
    tabs.resize(500, 600);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        tree.topLevelItem(i)->setExpanded(true);
    QTreeWidgetItem *cut = tree.row_of_element("elem_5");
    QTreeWidgetItem *blue = tree.row_of_element("elem_3");
    QTreeWidgetItem *text = tree.row_of_element("elem_6");
    ASSERT_EQ(cut->parent()->text(0), QStringLiteral("ZT_CUT"));
    const auto at = [&](QTreeWidgetItem *row) { return tree.visualItemRect(row).center(); };

    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at(cut));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at(cut->parent()));
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    EXPECT_TRUE(tree.get_selected_element_ids().empty());

    // a range from the blue square to the text passes over the cut line's rows
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at(blue));
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ShiftModifier, at(text));
    const Ids ids = tree.get_selected_element_ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "elem_5"), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "elem_3"), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "elem_6"), 1);
    EXPECT_EQ(services.status(), QStringLiteral("Selected %1 elements").arg(ids.size()));
    EXPECT_EQ(canvas.boxes.size(), ids.size());
}

TEST_F(PickingTest, NothingHappensWithoutADocument)
{
    picker.set_document([] { return PickingController::Document{}; });
    select_only("elem_3");
    services.set_status(QStringLiteral("before"));
    picker.on_preview_clicked(0.075, 0.15, false, false);
    picker.on_marquee_select(0, 0, 1, 1, false, false);
    EXPECT_EQ(tree.get_selected_element_ids(), (Ids{"elem_3"}));
    EXPECT_EQ(services.status(), QStringLiteral("before"));
}

} // namespace
} // namespace zentile::test
