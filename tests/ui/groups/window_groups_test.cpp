// The mask designer in the window: the combined preview on the construction view, the
// generate button and the product thumbnail, as the window wires them.

#include "../project/project_window_fixture.h"

#include "core/project/product_record.h"
#include "group_documents.h"
#include "ui/canvas/interactive_label.h"
#include "ui/groups/group_preview.h"
#include "ui/groups/product_thumbnail_widget.h"
#include "ui/mask_designer/product_selectors.h"
#include "ui/studio/shader_studio_widget.h"

#include <QPixmap>
#include <QTreeWidget>

namespace zentile::test {

using WindowGroups = ProjectWindowTest;

TEST_F(WindowGroups, GroupPreviewAndThumbnailShowInTheMaskDesigner)
{
    ProjectState &state = window->app().state();
    load_into(state, build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    const QString obj = write_file(test_output_dir() + QStringLiteral("/bottle.obj"),
                                   "v -1 0 0\nv 1 0 0\nv 1 3 0\nv -1 3 0\ng label\nf 1 2 3 4\n");
    auto product = make_product_record(QStringLiteral("BOTTLE"), QStringLiteral("Bottle"), obj,
                                       {QStringLiteral("label")});
    state.set_products({product});
    window->app().selectors()->_populate_product_selectors();
    window->app().selectors()->_on_mask_designer_asset_changed(0);

    const Json groups = Json::array({group_record("Red", Json::array({ink_entry(kRedInk)}))});
    state.load_shader_groups(groups);
    QTreeWidget *tree = window->mask_designer()->target_pane()->group_list();
    auto *row = new QTreeWidgetItem(tree, {QStringLiteral("Red")});
    new QTreeWidgetItem(row, {QStringLiteral("\u2022 ") + QString::fromLatin1(kRedInk)});
    tree->expandAll();
    window->main_tabs()->setCurrentIndex(1);
    window->resize(1600, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_FALSE(window->shader_studio()->btn_generate_masks()->isEnabled());
    window->app().group_preview()->update_group_preview(row);
    EXPECT_TRUE(window->shader_studio()->btn_generate_masks()->isEnabled());
    const QPixmap shown = window->mask_designer()->construction()->group_preview_label()->pixmap();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(2048, 1024));
    EXPECT_EQ(window->app().group_preview()->last_preview_file().section(QLatin1Char('/'), -1),
              QStringLiteral("Zentile_3D_Preview_Bottle.png"));

    auto *gl = dynamic_cast<_ThumbnailGL *>(window->mask_designer()->target_pane()->product_thumbnail_view());
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->mesh().face_vertex_counts.size(), 2u);
    const QImage thumb = gl->grabFramebuffer();
    EXPECT_NE(thumb.pixel(90, 60), thumb.pixel(2, 2));

    QTest::qWait(50);
    window->grab().save(test_output_dir() + QStringLiteral("/mask_designer.png"));
}

} // namespace zentile::test
