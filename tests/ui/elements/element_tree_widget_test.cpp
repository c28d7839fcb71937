// The element tree: row labels, ink rows, cut-line rows and the chosen ids.

#include "ui/elements/element_labels.h"
#include "ui/elements/element_tree_widget.h"

#include "core/util/text.h"

#include "synthetic_page.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zentile::test {
namespace {

TEST(ElementLabels, RowTextsFollowTypeAndPosition)
{
    ElementRecord path;
    path.type = "path";
    path.draw_cmd = PageDrawing{};
    path.draw_cmd->rect = {10.0, 20.0, 10.9, 23.7};
    ElementRecord big = path;
    big.draw_cmd->rect = {-5.5, 0.0, 120.99, 40.2};
    ElementRecord text;
    text.type = "text";
    text.span = TextSpan{};
    text.span->text = "ABCDEFGHIJKLMNOPQRSTUVWXY"; // 25 characters
    ElementRecord emoji = text;
    // 19 letters, an emoji as character 20, then more
    emoji.span->text = "abcdefghijklmnopqrs\xF0\x9F\x8D\xBA"
                       "tail";
    ElementRecord image;
    image.type = "image";
    image.bbox = Rect{0, 0, 300.6, 150.2};
    image.clipped_bbox = Rect{10, 10, 20, 20};
    ElementRecord other;
    other.type = "shading";

    struct Case
    {
        const char *name;
        const ElementRecord *e;
        int p;
        QString label;
    };
    const Case cases[] = {
        {"first path 0.9 x 3.7", &path, 1, QStringLiteral("Path #1 (0x3)")},
        {"later path, truncated sizes", &big, 7, QStringLiteral("Path #7 (126x40)")},
        {"25-character text", &text, 2, QStringLiteral("Text: \"ABCDEFGHIJKLMNOPQRST\"")},
        {"emoji is one character", &emoji, 1,
         QStringLiteral("Text: \"abcdefghijklmnopqrs") + QString::fromUtf8("\xF0\x9F\x8D\xBA") +
             QStringLiteral("\"")},
        {"image uses the placed box", &image, 3, QStringLiteral("Image (300x150)")},
        {"other types", &other, 4, QStringLiteral("Element #4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element_label(*c.e, c.p), c.label);
    }
    EXPECT_EQ(element_type_label("path"), QStringLiteral("Path"));
    EXPECT_EQ(element_type_label("image"), QStringLiteral("Image"));
    EXPECT_EQ(element_type_label(""), QString());
}

struct TreePage
{
    SyntheticPage page;
    std::shared_ptr<ColorExtractor> colors;
    TreePage()
    {
        page.path("ZT_CUT", {0, 0, 100, 1}, "stroke");
        page.path("Fill (1.00,0.00,0.00)", {0, 0, 10, 10});
        page.path("Fill (0.00,0.00,1.00)", {0, 0, 5, 5});
        page.path("Fill (1.00,0.00,0.00)", {0, 0, 20, 20});
        page.text("Text (0.00,0.00,0.00)", {0, 0, 30, 8}, "hello");
        colors = page.build();
    }
};

TEST(ElementTreeWidget, FillsInkRowsInCountOrderWithoutReportingRowChanges)
{
    TreePage t;
    ElementTreeWidget tree;
    QSignalSpy changed(&tree, &QTreeWidget::itemChanged);
    QSignalSpy selection(&tree, &QTreeWidget::itemSelectionChanged);
    tree.populate_from_extractor(*t.colors);
    tree.populate_from_extractor(*t.colors); // a refill replaces, never appends
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(selection.count(), 0);
    EXPECT_TRUE(tree.updatesEnabled());

    ASSERT_EQ(tree.topLevelItemCount(), 4);
    const QTreeWidgetItem *red = tree.topLevelItem(0);
    EXPECT_EQ(red->text(0), QStringLiteral("Fill (1.00,0.00,0.00)"));
    EXPECT_EQ(red->text(1), QStringLiteral("2 items"));
    EXPECT_EQ(red->foreground(0).color(), QColor::fromString(QStringLiteral("#00A3FF")));
    EXPECT_FALSE(red->isExpanded());
    EXPECT_FALSE(red->data(0, Qt::CheckStateRole).isValid()) << "ink rows have no check box";
    EXPECT_TRUE(ElementTreeWidget::is_ink_row(red));
    // equal counts keep first appearance: the cut line came first
    EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("ZT_CUT"));
    EXPECT_EQ(tree.topLevelItem(2)->text(0), QStringLiteral("Fill (0.00,0.00,1.00)"));

    ASSERT_EQ(red->childCount(), 2);
    const QTreeWidgetItem *second = red->child(1);
    EXPECT_EQ(second->text(0), QStringLiteral("Path #2 (20x20)"));
    EXPECT_EQ(second->text(1), QStringLiteral("Path"));
    EXPECT_EQ(second->text(2), QStringLiteral("elem_3"));
    EXPECT_EQ(second->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree.record_of(second)->id, "elem_3");
    EXPECT_EQ(tree.row_of_element("elem_3"), second);
    EXPECT_EQ(tree.header()->sectionSize(0), 200);
    EXPECT_EQ(tree.indentation(), 20);
    EXPECT_EQ(tree.selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST(ElementTreeWidget, CutLineRowsAreRedAndCannotBeCheckedOrSelected)
{
    TreePage t;
    ElementTreeWidget tree;
    tree.populate_from_extractor(*t.colors);
    QTreeWidgetItem *cut = tree.topLevelItem(1);
    ASSERT_EQ(cut->text(0), QStringLiteral("ZT_CUT"));
    for (QTreeWidgetItem *row : {cut, cut->child(0)}) {
        EXPECT_FALSE(row->flags() & Qt::ItemIsSelectable);
        EXPECT_FALSE(row->flags() & Qt::ItemIsUserCheckable);
        EXPECT_FALSE(row->data(0, Qt::CheckStateRole).isValid());
        EXPECT_EQ(row->foreground(0).color(), QColor(255, 0, 0));
    }
    // setSelected on a row without the flag still reports isSelected(): the walk
    // must not take it
    cut->setSelected(true);
    cut->child(0)->setSelected(true);
    ElementTreeWidget::set_row_selected(cut->child(0), true);
    EXPECT_TRUE(tree.get_selected_element_ids().empty());
}

// Pixels of a row's first column whose colour is near `c`.
int pixels_near(const QImage &img, const QRect &r, QColor c)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 &&
                 std::abs(p.blue() - c.blue()) < 40;
        }
    return n;
}

TEST(ElementTreeWidget, InkAndCutLineRowsAreDrawnInTheirColours)
{
    TreePage t;
    ElementTreeWidget tree;
    tree.resize(500, 300);
    tree.populate_from_extractor(*t.colors);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QImage shot = tree.viewport()->grab().toImage();
    const QRect ink = tree.visualItemRect(tree.topLevelItem(0));
    const QRect cut = tree.visualItemRect(tree.topLevelItem(1));
    EXPECT_GT(pixels_near(shot, ink, QColor(0, 163, 255)), 10) << "ink row text in #00A3FF";
    EXPECT_GT(pixels_near(shot, cut, QColor(255, 0, 0)), 10) << "cut-line row text in red";
    EXPECT_EQ(pixels_near(shot, ink, QColor(255, 0, 0)), 0);
}

TEST(ElementTreeWidget, ChosenIdsWalkSelectedCheckedAndInkRowsOnce)
{
    TreePage t;
    ElementTreeWidget tree;
    EXPECT_TRUE(tree.get_selected_element_ids().empty()) << "empty tree";
    tree.populate_from_extractor(*t.colors);
    QTreeWidgetItem *red = tree.topLevelItem(0);
    QTreeWidgetItem *blue = tree.topLevelItem(2);
    QTreeWidgetItem *text = tree.topLevelItem(3);

    red->child(1)->setCheckState(0, Qt::Checked);
    red->setSelected(true);
    text->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(tree.get_selected_element_ids(), (std::vector<std::string>{"elem_1", "elem_3", "elem_4"}));

    red->setSelected(false);
    blue->child(0)->setSelected(true);
    EXPECT_EQ(tree.get_selected_element_ids(), (std::vector<std::string>{"elem_3", "elem_2", "elem_4"}))
        << "display order; a checked row stays chosen while not selected";
}

} // namespace
} // namespace zentile::test
