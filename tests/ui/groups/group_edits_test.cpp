// Group edits in the mask designer as a user makes them: what "FINAL MASK
// CONSTRUCTION" and the staging texture show afterwards, and how the combined mask is fitted.

#include "../project/project_window_fixture.h"

#include "core/project/product_record.h"
#include "core/raster/image_files.h"
#include "core/util/text.h"
#include "group_documents.h"
#include "ui/canvas/interactive_label.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/group_preview.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace zentile::test {
namespace {

class GroupEdits : public MaskDesignerControllers
{
protected:
    void SetUp() override
    {
        MaskDesignerControllers::SetUp();
        const QString obj = make_obj(QStringLiteral("label.obj"));
        state.set_products({make_product_record(QStringLiteral("LABEL"), QStringLiteral("Label"), obj,
                                                {QStringLiteral("Label")})});
        loader->load_pdf(build_label_pdf(dir + QStringLiteral("/label.pdf")));
        ASSERT_TRUE(wait_load_end());
        ASSERT_TRUE(state.colors());
        page->resize(1600, 900);
        groups = page->target_pane()->group_list();
        inks = page->source_pane()->color_list();
        view = page->construction()->group_preview_label();
        page->source_pane()->advanced_box()->setChecked(true);
        page->source_pane()->source_tabs()->setCurrentIndex(1);
        QTest::qWait(20);
    }

    // Clicks the ink's row in the INKS list.
    void click_ink(const char *key)
    {
        for (int i = 0; i < inks->count(); ++i)
            if (inks->item(i)->data(Qt::UserRole).toString() == QString::fromLatin1(key)) {
                inks->scrollToItem(inks->item(i));
                QTest::mouseClick(inks->viewport(), Qt::LeftButton, {},
                                  inks->visualItemRect(inks->item(i)).center());
                return;
            }
        ADD_FAILURE() << "no ink row " << key;
    }
    void new_group(const QString &name)
    {
        dialogs->texts.push_back(name);
        click(page->target_pane()->btn_new_group());
    }
    // The red square's colour in the shown combined mask and in the staging texture.
    [[nodiscard]] static int red_at_square(const QImage &img)
    {
        if (img.isNull())
            return -1;
        const QColor c = img.pixelColor(int(0.2 * img.width()), int(0.6 * img.height()));
        return std::max({c.red(), c.green(), c.blue()});
    }
    [[nodiscard]] int shown_red() const { return red_at_square(view->pixmap().toImage()); }
    [[nodiscard]] int staged_red() const
    {
        return red_at_square(read_image_file(preview->last_preview_file()));
    }
    [[nodiscard]] QString debug_log() const { return services.debug_lines.join(QLatin1Char('\n')); }

    QTreeWidget *groups = nullptr;
    QListWidget *inks = nullptr;
    InteractiveLabel *view = nullptr;
};

TEST_F(GroupEdits, RemovingTheLastEntryShowsAnEmptyPreview)
{
    click_ink(kRedInk);
    new_group(QStringLiteral("Red"));
    ASSERT_EQ(groups->topLevelItemCount(), 1);
    ASSERT_EQ(groups->topLevelItem(0)->childCount(), 1);
    ASSERT_GT(shown_red(), 0) << "the red ink is in the group's preview";
    ASSERT_GT(staged_red(), 0);

    // "Retirer du groupe" from the entry row's context menu
    page->groups()->set_choose_remove([](const QPoint &) { return true; });
    QTreeWidgetItem *entry = groups->topLevelItem(0)->child(0);
    const QPoint at = groups->visualItemRect(entry).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, groups->viewport()->mapToGlobal(at));
    QApplication::sendEvent(groups->viewport(), &menu);
    ASSERT_EQ(groups->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(state.active_product()->at("shader_groups")[0]["layers"].size(), 0u);
    EXPECT_EQ(shown_red(), 0) << "the emptied group shows an empty mask";
    EXPECT_EQ(staged_red(), 0) << "and the staging texture follows";
    const QString log = debug_log();
    EXPECT_TRUE(log.contains(QStringLiteral("PREVIEW UPDATE: Group 'Red' has 0 layers.")))
        << u8(log.right(600));
}

TEST_F(GroupEdits, DeletingAGroupShowsTheGroupSelectedAfterwards)
{
    click_ink(kRedInk);
    new_group(QStringLiteral("Red"));
    inks->clearSelection();
    new_group(QStringLiteral("Empty"));
    ASSERT_EQ(groups->topLevelItemCount(), 2);
    // the first group, the one with the ink, goes
    groups->setCurrentItem(groups->topLevelItem(0));
    ASSERT_GT(shown_red(), 0);
    click(page->target_pane()->btn_delete_group());
    ASSERT_EQ(groups->topLevelItemCount(), 1);
    ASSERT_EQ(groups->topLevelItem(0)->text(0), QStringLiteral("Empty"));
    ASSERT_TRUE(groups->topLevelItem(0)->isSelected());
    EXPECT_EQ(shown_red(), 0) << "the remaining empty group is shown, not the deleted one";
    EXPECT_EQ(staged_red(), 0);
}

TEST_F(GroupEdits, ANewEmptyGroupShowsAnEmptyPreview)
{
    click_ink(kRedInk);
    new_group(QStringLiteral("Red"));
    ASSERT_GT(shown_red(), 0);
    inks->clearSelection();
    new_group(QStringLiteral("Empty"));
    ASSERT_EQ(groups->topLevelItemCount(), 2);
    ASSERT_TRUE(groups->topLevelItem(1)->isSelected());
    EXPECT_EQ(state.active_product()->at("shader_groups").size(), 2u);
    EXPECT_EQ(shown_red(), 0) << "the new group is empty";
    EXPECT_EQ(staged_red(), 0);
    EXPECT_TRUE(debug_log().contains(QStringLiteral("PREVIEW UPDATE: Group 'Empty' has 0 layers.")));
}

TEST_F(GroupEdits, TheCombinedMaskIsFittedIntoItsView)
{
    click_ink(kRedInk);
    new_group(QStringLiteral("Red"));
    const QSize shown = view->pixmap().size();
    ASSERT_EQ(shown, QSize(2048, 1024));
    ASSERT_GT(view->width(), 0);
    const double fit = std::min(double(view->width()) / shown.width(), double(view->height()) / shown.height());
    ASSERT_LT(fit, 1.0) << "the pane is smaller than the mask";
    EXPECT_DOUBLE_EQ(view->zoom_factor, fit);
    EXPECT_EQ(view->pan_offset, QPoint(0, 0));

    // a zoom by the user is replaced by the fit when the next mask comes
    QWheelEvent wheel(QPointF(view->width() / 2.0, view->height() / 2.0),
                      view->mapToGlobal(QPointF(view->width() / 2.0, view->height() / 2.0)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_NE(view->zoom_factor, fit);
    inks->clearSelection();
    new_group(QStringLiteral("Empty"));
    EXPECT_DOUBLE_EQ(view->zoom_factor, fit) << "the empty mask is fitted too";
}

} // namespace
} // namespace zentile::test
