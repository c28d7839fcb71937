// A document load in the mask designer as a user meets it: the outlines of what was
// selected in the previous document are gone from the workspace canvas.

#include "../project/project_window_fixture.h"

#include "ui/canvas/interactive_label.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/source_pane.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "../groups/group_documents.h"

#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>

namespace zentile::test {
namespace {

class SelectionAfterLoad : public MaskDesignerAlone
{
protected:
    void SetUp() override
    {
        MaskDesignerAlone::SetUp();
        page->resize(1600, 900);
        load(build_label_pdf(dir + QStringLiteral("/first.pdf")));
        source = page->source_pane();
        canvas = page->workspace()->preview_label();
        source->advanced_box()->setChecked(true);
        QTest::qWait(20);
    }
    void load(const QString &pdf)
    {
        loader->load_pdf(pdf);
        ASSERT_TRUE(wait_load_end());
        ASSERT_TRUE(state.colors());
    }

    SourcePane *source = nullptr;
    InteractiveLabel *canvas = nullptr;
};

TEST_F(SelectionAfterLoad, InkAndElementOutlinesGoWithTheirDocument)
{
    struct Case
    {
        const char *name;
        int tab;
    };
    for (const Case c : {Case{"a picked ink", 1}, Case{"a picked element", 0}}) {
        source->source_tabs()->setCurrentIndex(c.tab);
        QTest::qWait(10);
        if (c.tab == 1) {
            QListWidget *inks = source->color_list();
            ASSERT_GT(inks->count(), 0);
            QTest::mouseClick(inks->viewport(), Qt::LeftButton, {},
                              inks->visualItemRect(inks->item(0)).center());
        } else {
            ElementTreeWidget *tree = source->element_tree();
            ASSERT_GT(tree->topLevelItemCount(), 0);
            QTreeWidgetItem *ink = tree->topLevelItem(0);
            ink->setExpanded(true);
            ASSERT_GT(ink->childCount(), 0);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualItemRect(ink->child(0)).center());
        }
        ASSERT_FALSE(canvas->highlights.empty()) << c.name << " is outlined";

        // another document: nothing of it is selected, nothing is outlined
        load(make_pdf(QStringLiteral("second_%1.pdf").arg(c.tab)));
        EXPECT_TRUE(source->color_list()->selectedItems().isEmpty()) << c.name;
        EXPECT_TRUE(source->element_tree()->selectedItems().isEmpty()) << c.name;
        EXPECT_TRUE(canvas->highlights.empty()) << c.name << ": outlines of the old document stay";
    }
}

} // namespace
} // namespace zentile::test
