// The "FINAL MASK CONSTRUCTION" driver on a real group tree and document.

#include "ui/groups/group_preview.h"

#include "ui/common/pane_links.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"

#include "../support/scripted_dialogs.h"
#include "group_documents.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

class GroupPreviewPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        load_into(state, build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
        tree.resize(240, 200);
        button.setEnabled(false);
    }

    // The tree the way the group pane shows the state's groups: one row per group,
    // one child per entry.
    void show_groups(const Json &groups)
    {
        state.load_shader_groups(groups);
        tree.clear();
        for (const Json &g : groups) {
            auto *row = new QTreeWidgetItem(&tree, {QString::fromStdString(g.value("name", ""))});
            for (const Json &e : g["layers"])
                new QTreeWidgetItem(row,
                                    {QStringLiteral("\u2022 ") + QString::fromStdString(e.value("name", ""))});
        }
        tree.expandAll();
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // The mask designer's views, the staging viewport and the studio's mask-only
    // button as the preview sees them.
    struct Views : GroupPreviewViews, StagingTarget, StudioSettings
    {
        explicit Views(GroupPreviewPane *t) : test(t) {}
        GroupPreviewPane *test;
        void show_group_preview(const QImage &img) override
        {
            test->shown.push_back(img);
            if (test->on_show)
                test->on_show();
        }
        void show_canvas_roi(const std::optional<NormRect> &r) override { test->canvas_rois.push_back(r); }
        QString product_selector_text() const override { return QStringLiteral("\U0001F4E6 Red Bottle"); }
        QString projection_type() const override { return QStringLiteral("Planar"); }
        void upload_texture(const QString &p) override { test->uploads << p; }
        int resolution() const override { return 1024; }
        void select_resolution(int) override {}
        void set_generate_enabled(bool on) override { test->button.setEnabled(on); }
    };

    ProjectState state;
    FakeServices services;
    QTreeWidget tree;
    QPushButton button;
    Views views{this};
    std::vector<QImage> shown;
    std::vector<std::optional<NormRect>> canvas_rois;
    QStringList uploads;
    std::function<void()> on_show;
    GroupPreview preview{state, services, &tree, &views, &views, &views};
};

uchar at_page(const QImage &img, double px, double py)
{
    const QImage grey = to_grey(img);
    return grey.constScanLine(int(py / 100.0 * grey.height()))[int(px / 200.0 * grey.width())];
}

} // namespace

TEST_F(GroupPreviewPane, ClickedGroupIsShownSavedAndPushedToTheStagingViewport)
{
    show_groups(Json::array({group_record("Red", Json::array({ink_entry(kRedInk)})),
                             group_record("Noir", Json::array({ink_entry(kBlackInk)}))}));
    // A click on the second group's entry row stands for its group.
    QTreeWidgetItem *entry_row = tree.topLevelItem(1)->child(0);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(entry_row).center());
    ASSERT_EQ(tree.selectedItems().value(0), entry_row);
    preview.update_group_preview();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), QSize(2048, 1024));
    EXPECT_EQ(at_page(shown[0], 180, 20), 255); // black ink, full coverage
    EXPECT_EQ(at_page(shown[0], 40, 60), 0);    // the red ink is the other group's
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(QFileInfo(uploads[0]).fileName(), QStringLiteral("Zentile_3D_Preview_Bottle.png"));
    EXPECT_EQ(preview.last_preview_file(), uploads[0]);
    EXPECT_EQ(read_image_file(uploads[0]).size(), QSize(2048, 1024));
    EXPECT_EQ(services.status(), QStringLiteral("Preview updated: 1 elements composed."));
    // Shown at 0, hidden at the end.
    ASSERT_FALSE(services.progress.empty());
    EXPECT_EQ(services.progress.front(), std::optional<int>(0));
    EXPECT_EQ(services.progress.back(), std::nullopt);
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(GroupPreviewPane, GroupRoiBecomesTheGlobalRoiAndCropsThePreview)
{
    Json group = group_record("Red", Json::array({ink_entry(kRedInk)}));
    group["roi_rect"] = Json::array({0.0, 0.0, 0.5, 1.0});
    show_groups(Json::array({group}));
    ASSERT_FALSE(state.roi());
    preview.update_group_preview(tree.topLevelItem(0));

    ASSERT_TRUE(state.roi());
    EXPECT_DOUBLE_EQ(state.roi()->w, 0.5);
    ASSERT_EQ(canvas_rois.size(), 1u);
    ASSERT_TRUE(canvas_rois[0]);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), QSize(1024, 1024));

    // A global ROI wins over the group's.
    state.set_roi(NormRect{0.5, 0.0, 0.5, 0.5});
    preview.update_group_preview(tree.topLevelItem(0));
    EXPECT_EQ(shown.back().size(), QSize(1024, 512));
}

TEST_F(GroupPreviewPane, GenerateButtonFollowsGroupsWithEntries)
{
    struct Case
    {
        const char *what;
        Json groups;
        bool enabled;
    };
    const Case cases[] = {
        {"no groups", Json::array(), false},
        {"one empty group", Json::array({group_record("A", Json::array())}), false},
        {"an empty and a filled group",
         Json::array({group_record("A", Json::array()), group_record("B", Json::array({ink_entry(kRedInk)}))}),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        button.setEnabled(!c.enabled);
        show_groups(c.groups);
        // Without a target only the button's state changes.
        preview.update_group_preview();
        EXPECT_EQ(button.isEnabled(), c.enabled);
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(GroupPreviewPane, EmptyGroupShowsTheBlackCanvasUncropped)
{
    show_groups(Json::array({group_record("Empty", Json::array())}));
    state.set_roi(NormRect{0.0, 0.0, 0.5, 0.5});
    preview.update_group_preview(tree.topLevelItem(0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), QSize(2048, 1024));
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_TRUE(services.debug_lines.contains(QStringLiteral("Group has no layers.")));
}

TEST_F(GroupPreviewPane, ARequestDuringARenderRunsAfterItAndShowsLast)
{
    show_groups(Json::array({group_record("Red", Json::array({ink_entry(kRedInk), ink_entry(kBlackInk)})),
                             group_record("Noir", Json::array({ink_entry(kBlackInk)}))}));
    // While the first group renders, a queued call asks for the second.
    int nested = 0;
    QTimer::singleShot(0, &tree, [&] {
        ++nested;
        EXPECT_TRUE(preview.rendering());
        preview.update_group_preview(tree.topLevelItem(1));
        EXPECT_EQ(shown.size(), 0u); // not nested inside the running preview
    });
    preview.update_group_preview(tree.topLevelItem(0));
    EXPECT_EQ(nested, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(at_page(shown[0], 40, 60), 255);
    EXPECT_EQ(at_page(shown.back(), 40, 60), 0); // the later request's group is on screen
    EXPECT_EQ(at_page(shown.back(), 180, 20), 255);
}

TEST_F(GroupPreviewPane, StagingTextureNeedsADocument)
{
    Json product{{"name", "P"},
                 {"shader_groups", Json::array({group_record("Red", Json::array({ink_entry(kRedInk)}))})}};
    const auto path = preview.generate_staging_texture(product);
    ASSERT_TRUE(path);
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("ZT_Stage_Combined.png"));
    EXPECT_EQ(read_image_file(*path).size(), QSize(1024, 512));

    ProjectState empty;
    GroupPreview no_doc(empty, services, &tree);
    EXPECT_FALSE(no_doc.generate_staging_texture(product));
}
