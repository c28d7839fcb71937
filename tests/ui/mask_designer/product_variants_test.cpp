#include "../project/project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/project/product_record.h"
#include "ui/mask_designer/product_selectors.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QComboBox>
#include <QPushButton>

namespace zentile::test {
namespace {

class ProductVariantsTest : public ProjectWindowTest
{
protected:
    // A loaded document with products A and B.
    void load_two()
    {
        set_up_project(QStringLiteral("Variants"), make_pdf(QStringLiteral("label.pdf")),
                       make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
        add_product(make_obj(QStringLiteral("b.obj")), QStringLiteral("B"));
        click(tab->btn_start());
        ASSERT_TRUE(wait_load_end());
        designer = window->mask_designer()->target_pane()->active_asset_combo();
    }
    static Json groups(const char *name)
    {
        return Json::array({Json{{"name", name}, {"layers", Json::array()}}});
    }
    QStringList entries(QComboBox *c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    QComboBox *designer = nullptr;
};

TEST_F(ProductVariantsTest, SwitchingStoresTheWorkingStateAndRestoresEachProducts)
{
    load_two();
    ProjectState &state = window->app().state();
    state.set_roi(NormRect{0.1, 0.1, 0.5, 0.5});
    state.load_shader_groups(groups("Gold"));
    designer->setCurrentIndex(1);
    EXPECT_EQ(state.active_index(), 1);
    EXPECT_EQ(window->staging_tab()->active_asset_combo()->currentIndex(), 1) << "mirrored";
    EXPECT_EQ(window->shader_studio()->active_asset_combo()->currentIndex(), 1);
    EXPECT_FALSE(state.roi().has_value()) << "B has no ROI";
    EXPECT_TRUE(state.shader_groups().empty());
    state.load_shader_groups(groups("Silver"));

    designer->setCurrentIndex(0);
    ASSERT_TRUE(state.roi().has_value());
    EXPECT_DOUBLE_EQ(state.roi()->w, 0.5);
    EXPECT_EQ(state.shader_groups(), groups("Gold"));
    EXPECT_EQ((*state.products()[1])["shader_groups"], groups("Silver"));
    // the switch ends with the studio's preparation
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Ready"));
}

// A choice in any of the three selectors, made with the keyboard, switches every
// selector and both tabs, and stores the working state into the product left only.
TEST_F(ProductVariantsTest, ChoosingInAnySelectorSwitchesEverySelectorAndTheRecords)
{
    load_two();
    ProjectState &state = window->app().state();
    QComboBox *staging = window->staging_tab()->active_asset_combo();
    QComboBox *studio = window->shader_studio()->active_asset_combo();
    const auto expect_active = [&](int index) {
        EXPECT_EQ(state.active_index(), index);
        for (QComboBox *c : {designer, staging, studio})
            EXPECT_EQ(c->currentIndex(), index);
        EXPECT_EQ(window->staging_tab()->current_asset_index(), index);
        EXPECT_EQ(window->shader_studio()->current_asset_index(), index);
        EXPECT_EQ(window->app().selectors()->last_active_index(), index);
    };
    const auto key = [&](QComboBox *c, Qt::Key k) {
        c->setFocus();
        QTest::keyClick(c, k);
    };
    state.set_roi(NormRect{0.1, 0.1, 0.5, 0.5});
    state.load_shader_groups(groups("Gold"));

    window->main_tabs()->setCurrentWidget(window->staging_tab());
    key(staging, Qt::Key_Down);
    expect_active(1);
    EXPECT_EQ((*state.products()[0])["shader_groups"], groups("Gold")) << "A took its groups";
    EXPECT_TRUE(state.shader_groups().empty()) << "B's own";
    EXPECT_FALSE(state.roi().has_value());
    state.load_shader_groups(groups("Silver"));

    window->main_tabs()->setCurrentWidget(window->shader_studio());
    key(studio, Qt::Key_Up);
    expect_active(0);
    EXPECT_EQ((*state.products()[1])["shader_groups"], groups("Silver"));
    EXPECT_EQ(state.shader_groups(), groups("Gold"));
    ASSERT_TRUE(state.roi().has_value());
    EXPECT_DOUBLE_EQ(state.roi()->w, 0.5);

    window->main_tabs()->setCurrentWidget(window->mask_designer());
    key(designer, Qt::Key_Down);
    expect_active(1);
    EXPECT_EQ(state.shader_groups(), groups("Silver"));
    EXPECT_EQ((*state.products()[0])["shader_groups"], groups("Gold"));
}

TEST_F(ProductVariantsTest, DuplicateRenameAndDelete)
{
    load_two();
    ProjectState &state = window->app().state();
    (*state.products()[0])["projection_params"] = Json{{"type", "Cylindrical"}};
    (*state.products()[0])["shader_materials"] = Json{{"Gold", Json::object()}};
    state.set_roi(NormRect{0.2, 0.2, 0.4, 0.4});
    state.load_shader_groups(groups("Gold"));

    dialogs->texts.push_back(QStringLiteral("A v2"));
    click(window->mask_designer()->target_pane()->btn_duplicate_variant());
    EXPECT_EQ(dialogs->prefills.back(), QStringLiteral("A Copy"));
    ASSERT_EQ(state.products().size(), 3u);
    const Record &copy = *state.products()[2];
    EXPECT_EQ(record_text(copy, "name"), QStringLiteral("A v2"));
    EXPECT_EQ(record_text(copy, "id").size(), 36);
    EXPECT_EQ(copy["projection_params"], (*state.products()[0])["projection_params"]);
    EXPECT_EQ(copy["roi"], Json::array({0.2, 0.2, 0.4, 0.4}));
    EXPECT_EQ(copy["shader_groups"], Json::array());
    EXPECT_EQ(copy["shader_materials"], Json::object());
    EXPECT_EQ(designer->currentIndex(), 2) << "the new variant is active";
    for (QComboBox *c :
         {designer, window->staging_tab()->active_asset_combo(), window->shader_studio()->active_asset_combo()})
        EXPECT_EQ(c->itemText(2), QStringLiteral("🎯 A v2"));
    designer->setCurrentIndex(0);
    EXPECT_EQ(state.shader_groups(), groups("Gold")) << "the original keeps its groups";

    dialogs->texts.push_back(QStringLiteral("  Spaced"));
    click(window->mask_designer()->target_pane()->btn_rename_variant());
    EXPECT_EQ(record_text(*state.products()[0], "name"), QStringLiteral("  Spaced"));
    EXPECT_EQ(window->staging_tab()->active_asset_combo()->itemText(0), QStringLiteral("🎯   Spaced"));

    // Deleting the active second of three: the first becomes active everywhere and
    // nothing of the removed one reaches the record that moved into its place.
    designer->setCurrentIndex(1);
    state.load_shader_groups(groups("Doomed"));
    const RecordPtr third = state.products()[2];
    dialogs->answers.push_back(true);
    click(window->mask_designer()->target_pane()->btn_delete_variant());
    ASSERT_EQ(state.products().size(), 2u);
    EXPECT_EQ(state.products()[1], third);
    EXPECT_EQ((*third)["shader_groups"], Json::array());
    // (the studio saved the third's own base layer when it left it, nothing more)
    EXPECT_FALSE((*third)["shader_materials"].contains("Doomed"));
    EXPECT_EQ(state.active_index(), 0);
    for (QComboBox *c : {designer, window->staging_tab()->active_asset_combo(),
                         window->shader_studio()->active_asset_combo()}) {
        EXPECT_EQ(c->count(), 2);
        EXPECT_EQ(c->currentIndex(), 0);
    }
    EXPECT_EQ(window->staging_tab()->current_asset_index(), 0);

    // "No" keeps it; with one product left the delete only warns.
    dialogs->answers.push_back(false);
    click(window->mask_designer()->target_pane()->btn_delete_variant());
    EXPECT_EQ(state.products().size(), 2u);
    dialogs->answers.push_back(true);
    click(window->mask_designer()->target_pane()->btn_delete_variant());
    ASSERT_EQ(state.products().size(), 1u);
    click(window->mask_designer()->target_pane()->btn_delete_variant());
    EXPECT_EQ(state.products().size(), 1u);
    EXPECT_TRUE(dialogs->messages.back().startsWith(QStringLiteral("Cannot Delete | ")));
}

} // namespace
} // namespace zentile::test
