// The window's Return key for "Add Selected to Group" as a user meets it: it adds the
// picked ink from the group tree, and leaves Return to text fields, spin boxes and
// combo boxes (and their pop-ups), where it does what that widget does.

#include "../project/project_window_fixture.h"

#include "core/project/product_record.h"
#include "core/util/json_writer.h"
#include "core/util/text.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/staging/staging_widget.h"
#include "ui/setup/setup_tab.h"
#include "ui/studio/shader_studio_widget.h"
#include "../groups/group_documents.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <functional>

namespace zentile::test {
namespace {

class ReturnKeyWindow : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        const QString obj = make_obj(QStringLiteral("label.obj"));
        window->app().state().set_products(
            {make_product_record(QStringLiteral("LABEL"), QStringLiteral("Label"), obj,
                                 {QStringLiteral("Label")})});
        window->app().loader()->load_pdf(build_label_pdf(dir + QStringLiteral("/label.pdf")));
        ASSERT_TRUE(wait_load_end());
        window->resize(1600, 900);
        window->main_tabs()->setCurrentWidget(window->mask_designer());
        MaskDesignerPage *page = window->mask_designer();
        groups = page->target_pane()->group_list();
        page->source_pane()->advanced_box()->setChecked(true);
        page->source_pane()->source_tabs()->setCurrentIndex(1);
        QTest::qWait(20);
        // an empty group, then the red ink picked in the list
        dialogs->texts.push_back(QStringLiteral("Gold"));
        click(page->target_pane()->btn_new_group());
        ASSERT_EQ(groups->topLevelItemCount(), 1);
        QListWidget *inks = page->source_pane()->color_list();
        for (int i = 0; i < inks->count(); ++i)
            if (inks->item(i)->data(Qt::UserRole).toString() == QString::fromLatin1(kRedInk))
                QTest::mouseClick(inks->viewport(), Qt::LeftButton, {},
                                  inks->visualItemRect(inks->item(i)).center());
        ASSERT_EQ(inks->selectedItems().size(), 1);
        ASSERT_TRUE(groups->topLevelItem(0)->isSelected());
        // other test processes share the display: the window is made active directly
        QApplication::setActiveWindow(window.get());
    }

    [[nodiscard]] int entries() const { return groups->topLevelItem(0)->childCount(); }

    QTreeWidget *groups = nullptr;
};

TEST_F(ReturnKeyWindow, ReturnInTheGroupTreeAddsTheSelection)
{
    groups->setFocus();
    QTest::keyClick(groups, Qt::Key_Return);
    EXPECT_EQ(entries(), 1);
    QTest::keyClick(groups, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(entries(), 1) << "the ink is there once";
}

TEST_F(ReturnKeyWindow, ReturnInASetupPathFieldSavesThePath)
{
    window->main_tabs()->setCurrentWidget(window->setup_tab());
    QLineEdit *edit = window->setup_tab()->path_edits().at(QStringLiteral("blender"));
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, QStringLiteral("/opt/blender/blender"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(entries(), 0) << "Return in the field adds nothing to the group";
    const QString saved = QString::fromUtf8(read_file(dir + QStringLiteral("/root/config/dcc_paths.json")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\"blender\": \"/opt/blender/blender\""))) << u8(saved);
}

TEST_F(ReturnKeyWindow, ReturnInSpinBoxesCombosAndPopupsAddsNothing)
{
    MaskDesignerPage *page = window->mask_designer();
    // a spin box of the staging tab's ADVANCED box, opened
    const auto visible_spin = [this]() -> QDoubleSpinBox * {
        if (auto *adv = window->staging_tab()->findChild<QGroupBox *>(QStringLiteral("AdvancedGroup")))
            adv->setChecked(true);
        for (QDoubleSpinBox *s : window->staging_tab()->findChildren<QDoubleSpinBox *>())
            if (s->isVisible() && s->isEnabled())
                return s;
        return nullptr;
    };
    QComboBox *res = window->shader_studio()->res_combo();
    QComboBox *products = page->target_pane()->active_asset_combo();
    struct Case
    {
        const char *name;
        QWidget *tab;
        std::function<QWidget *()> focus_and_type;
    };
    const Case cases[] = {
        {"a staging spin box", window->staging_tab(),
         [&]() -> QWidget * {
             QDoubleSpinBox *spin = visible_spin();
             if (!spin)
                 return nullptr;
             spin->setFocus(Qt::TabFocusReason);
             QTest::keyClick(spin, Qt::Key_Up);
             return spin;
         }},
        {"the product combo box", page,
         [&]() -> QWidget * {
             products->setFocus(Qt::TabFocusReason);
             return products;
         }},
        {"the studio's resolution combo box", window->shader_studio(),
         [&]() -> QWidget * {
             res->setFocus(Qt::TabFocusReason);
             return res;
         }},
        {"the resolution combo's pop-up", window->shader_studio(),
         [&]() -> QWidget * {
             res->showPopup();
             QAbstractItemView *view = res->view();
             if (!QTest::qWaitForWindowExposed(view->window()))
                 return nullptr;
             QTest::keyClick(view, Qt::Key_Down);
             return view;
         }},
    };
    for (const Case &c : cases) {
        window->main_tabs()->setCurrentWidget(c.tab);
        QApplication::setActiveWindow(window.get());
        QWidget *target = c.focus_and_type();
        ASSERT_TRUE(target) << c.name;
        ASSERT_TRUE(target->hasFocus() || target->window() != window.get()) << c.name;
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(entries(), 0) << c.name;
        if (res->view()->isVisible())
            res->hidePopup();
        // the next case starts from the empty group again
        window->mask_designer()->groups()->rebuild_from_records(
            Json::array({group_record("Gold", Json::array())}));
    }
    EXPECT_FALSE(res->view()->isVisible()) << "Return closed the pop-up with its choice";
}

} // namespace
} // namespace zentile::test
