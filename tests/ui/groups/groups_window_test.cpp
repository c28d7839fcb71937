// The mask designer on a real label: an ink row shows its mask, canvas clicks and
// marquees select rows, two groups are made, one renamed and one deleted, and the
// per-product export turns the stored record into a mask where the picks are.

#include "../project/project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/pbr_export.h"
#include "core/pdf/pdf_document.h"
#include "core/project/product_record.h"
#include "core/raster/image_ops.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/ink_preview.h"
#include "ui/elements/label_selection_canvas.h"
#include "ui/elements/picking_controller.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/studio/shader_studio_widget.h"

#include <QGroupBox>
#include <QImage>
#include <QListWidget>
#include <QTreeWidget>

#include <algorithm>

namespace zentile::test {
namespace {

using GroupsWindowTest = ProjectWindowTest;

// A fill path of the label that a click at its box centre picks, of a size a
// marquee can take.
ElementPtr pickable_path(const ColorExtractor &colors, PageSize page)
{
    for (const ElementPtr &e : colors.elements) {
        if (e->type != "path" || e->paint_type != "fill" || e->color_key == "ZT_CUT")
            continue;
        const Rect r = e->draw_cmd->rect;
        const double share = r.width() * r.height() / (page.width * page.height);
        if (share < 0.0005 || share > 0.02)
            continue;
        const auto hit = colors.get_color_at((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        if (hit && hit->first == e->id)
            return e;
    }
    return nullptr;
}

// Equal alpha everywhere and equal colour where opaque (a pixmap keeps its pixels
// premultiplied, so half-covered colours may shift).
bool same_picture(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (p.alpha() != q.alpha() || (p.alpha() == 255 && p.rgb() != q.rgb()))
                return false;
        }
    return true;
}

// The largest grey value of the mask inside a page box.
int mask_max_in(const QImage &grey, const Rect &box, PageSize page)
{
    const int x0 = std::max(0, int(box.x0 / page.width * grey.width()));
    const int y0 = std::max(0, int(box.y0 / page.height * grey.height()));
    const int x1 = std::min(grey.width() - 1, int(box.x1 / page.width * grey.width()));
    const int y1 = std::min(grey.height() - 1, int(box.y1 / page.height * grey.height()));
    int best = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            best = std::max(best, qGray(grey.pixel(x, y)));
    return best;
}

TEST_F(GroupsWindowTest, PickGroupAndExportOnARealLabel)
{
    ZT_SHARED_FIXTURE(ai, "pdf/beer_brand_label.ai");
    ProjectState &state = window->app().state();
    const QString obj = make_obj(QStringLiteral("label.obj"));
    state.set_products({make_product_record(QStringLiteral("LABEL"), QStringLiteral("Label"), obj,
                                            {QStringLiteral("Label")})});
    window->app().loader()->load_pdf(ai);
    ASSERT_TRUE(wait_load_end(60000));
    ASSERT_TRUE(state.colors());
    window->main_tabs()->setCurrentWidget(window->mask_designer());

    MaskDesignerPage &page = *window->mask_designer();
    SourcePane &source = *page.source_pane();
    InteractiveLabel *canvas = page.workspace()->preview_label();
    ElementTreeWidget *tree = source.element_tree();
    QListWidget *inks = source.color_list();
    QTreeWidget *groups = page.target_pane()->group_list();
    const ColorExtractor &colors = *state.colors();
    const PageSize size = state.page_size();
    ASSERT_EQ(inks->count(), int(colors.colors.size()));
    ASSERT_EQ(tree->topLevelItemCount(), int(colors.colors.size()));

    const ElementPtr target = pickable_path(colors, size);
    ASSERT_TRUE(target) << "no pickable path on the label";
    const Rect box = target->draw_cmd->rect;

    // --- the ink row: its mask in its colours replaces the page on the canvas
    source.advanced_box()->setChecked(true);
    source.source_tabs()->setCurrentIndex(1);
    QListWidgetItem *ink_row = nullptr;
    for (int i = 0; i < inks->count(); ++i)
        if (inks->item(i)->data(Qt::UserRole).toString() == qs(target->color_key))
            ink_row = inks->item(i);
    ASSERT_TRUE(ink_row);
    inks->scrollToItem(ink_row);
    const QSize base_size = canvas->pixmap().size();
    QTest::mouseClick(inks->viewport(), Qt::LeftButton, {}, inks->visualItemRect(ink_row).center());
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Showing ") + qs(target->color_key));
    const QString ink_file = InkPreview::preview_file(qs(target->color_key));
    const QImage ink_mask = to_rgba(QImage(ink_file));
    ASSERT_FALSE(ink_mask.isNull());
    EXPECT_EQ(canvas->pixmap().size(), base_size) << "shown at the base preview's size";
    EXPECT_TRUE(same_picture(to_rgba(canvas->pixmap().toImage()), ink_mask))
        << "the canvas shows the ink's mask";
    const int cx = int((box.x0 + box.x1) / 2 / size.width * ink_mask.width());
    const int cy = int((box.y0 + box.y1) / 2 / size.height * ink_mask.height());
    EXPECT_GT(ink_mask.pixelColor(cx, cy).alpha(), 0) << "the ink is painted at its element";
    EXPECT_TRUE(ink_row->isSelected());
    EXPECT_FALSE(page.canvas_link()->highlights().empty()) << "the selected ink is outlined";

    // --- element mode: a click at the element selects its row and outlines it
    source.source_tabs()->setCurrentIndex(0);
    inks->clearSelection();
    const double nx = (box.x0 + box.x1) / 2 / size.width, ny = (box.y0 + box.y1) / 2 / size.height;
    emit canvas->clicked_at(nx, ny, false, false);
    QTreeWidgetItem *row = tree->row_of_element(target->id);
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isSelected());
    EXPECT_TRUE(row->parent()->isExpanded());
    EXPECT_EQ(tree->get_selected_element_ids(), std::vector<std::string>{target->id});
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Selected 1 elements"));
    ASSERT_EQ(page.canvas_link()->highlights().size(), 1u);
    EXPECT_DOUBLE_EQ(page.canvas_link()->highlights()[0][0], box.x0 / size.width);
    EXPECT_DOUBLE_EQ(page.canvas_link()->highlights()[0][3], box.y1 / size.height);

    // --- group 1 made empty, then filled by a marquee and the Return key
    tree->clearSelection();
    dialogs->texts.push_back(QStringLiteral("Gold"));
    click(page.target_pane()->btn_new_group());
    EXPECT_FALSE(window->shader_studio()->btn_generate_masks()->isEnabled()) << "no group has entries yet";
    ASSERT_EQ(groups->topLevelItemCount(), 1);
    EXPECT_EQ(groups->topLevelItem(0)->childCount(), 0);
    const double mx = (box.x1 - box.x0) / size.width, my = (box.y1 - box.y0) / size.height;
    emit canvas->selection_rect_changed(nx - mx, ny - my, nx + mx, ny + my, false, false);
    const std::vector<std::string> marquee = tree->get_selected_element_ids();
    ASSERT_FALSE(marquee.empty());
    EXPECT_NE(std::find(marquee.begin(), marquee.end(), target->id), marquee.end());
    EXPECT_EQ(page.canvas_link()->highlights().size(), marquee.size());
    for (const std::string &id : marquee) {
        const Rect r = *colors.get_effective_rect(*colors.get_element_by_id(id));
        EXPECT_TRUE(r.x1 > (nx - mx) * size.width && r.x0 < (nx + mx) * size.width &&
                    r.y1 > (ny - my) * size.height && r.y0 < (ny + my) * size.height)
            << id << " lies in the marquee";
    }
    // the window-wide key: the window must be the active one
    // other test processes share the display and may hold the focus: the window
    // is made the active one for the toolkit directly
    QApplication::setActiveWindow(window.get());
    groups->setFocus();
    QTest::keyClick(groups, Qt::Key_Return);
    // the add ends with the combined preview of the target group
    EXPECT_TRUE(status_line(*window)->text().startsWith(QStringLiteral("Preview updated: ")))
        << u8(status_line(*window)->text());
    EXPECT_EQ(groups->topLevelItem(0)->childCount(), static_cast<int>(marquee.size()));
    EXPECT_TRUE(window->shader_studio()->btn_generate_masks()->isEnabled()) << "a group has entries now";

    // --- group 2 from the ink list; then group 1 renamed and group 2 deleted
    tree->clearSelection();
    source.source_tabs()->setCurrentIndex(1);
    ink_row->setSelected(true);
    dialogs->texts.push_back(QStringLiteral("Temp"));
    click(page.target_pane()->btn_new_group());
    ASSERT_EQ(groups->topLevelItemCount(), 2);
    EXPECT_EQ(groups->topLevelItem(1)->childCount(), 1);
    ASSERT_EQ(state.active_product()->at("shader_groups").size(), 2u);

    const QString new_name = QString::fromUtf8("Or \xF0\x9F\x8D\xBA Foil");
    groups->setCurrentItem(groups->topLevelItem(0)->child(0));
    dialogs->texts.push_back(new_name);
    click(page.target_pane()->btn_rename_group());
    groups->setCurrentItem(groups->topLevelItem(1));
    click(page.target_pane()->btn_delete_group());
    EXPECT_EQ(groups->topLevelItemCount(), 1);
    EXPECT_EQ(groups->topLevelItem(0)->text(0), new_name);

    // --- the record holds the one group, its entries as made
    const Json stored = state.active_product()->at("shader_groups");
    ASSERT_EQ(stored.size(), 1u);
    const Json &g = stored[0];
    std::vector<std::string> keys;
    for (auto it = g.begin(); it != g.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "layers"}));
    EXPECT_EQ(g["name"], u8(new_name));
    ASSERT_EQ(g["layers"].size(), marquee.size());
    for (std::size_t i = 0; i < marquee.size(); ++i) {
        const Json &e = g["layers"][i];
        EXPECT_EQ(e["id"], marquee[i]);
        EXPECT_EQ(e["type"], "Element");
        EXPECT_EQ(qs(e["name"].get<std::string>()).section(QLatin1Char(' '), 1, 1), qs(marquee[i]));
    }
    EXPECT_EQ(ShaderGroupsController::row_record(groups->topLevelItem(0)), g);

    // --- the per-product export takes the record as it is
    Json layers = Json::array();
    Json layer{{"name", g["name"]},
               {"metallic", 1.0},
               {"roughness", 0.2},
               {"opacity", 1.0},
               {"diffuse_rgb", Json::array({212, 175, 55})}};
    layer["group"] = g;
    layers.push_back(layer);
    PbrExportOptions o;
    o.res_val = 512;
    o.scene_dir_override = dir + QStringLiteral("/export/Label");
    o.obj_source_path = obj;
    o.asset_name = QStringLiteral("Label");
    o.projection_type = QStringLiteral("Planar");
    export_pbr_scene_v2(*state.extractor(), *state.colors(), layers, o);
    const QString mask_file = o.scene_dir_override + QStringLiteral("/textures/") +
                              qs(layers[0]["_tex_name"].get<std::string>());
    const QImage mask(mask_file);
    ASSERT_FALSE(mask.isNull()) << u8(mask_file);
    EXPECT_GT(mask_max_in(mask, box, size), 0) << "the clicked element is in the mask";
    for (const std::string &id : marquee)
        EXPECT_GT(mask_max_in(mask, *colors.get_effective_rect(*colors.get_element_by_id(id)), size), 0) << id;
    // far from every pick the mask is empty
    const Rect far = box.x0 / size.width > 0.5 ? Rect{0, 0, size.width * 0.2, size.height * 0.2}
                                               : Rect{size.width * 0.8, 0, size.width, size.height * 0.2};
    bool near = false;
    for (const std::string &id : marquee) {
        const Rect r = *colors.get_effective_rect(*colors.get_element_by_id(id));
        near |= r.x1 > far.x0 && r.x0 < far.x1 && r.y1 > far.y0 && r.y0 < far.y1;
    }
    if (!near) {
        EXPECT_EQ(mask_max_in(mask, far, size), 0);
    }

    // a look at the pane as a user sees it: the tree with the picked ink open
    source.source_tabs()->setCurrentIndex(0);
    tree->scrollToItem(row);
    window->grab().save(dir + QStringLiteral("/mask_designer.png"));
    std::printf("screenshot: %s/mask_designer.png\n", u8(dir).c_str());
}

} // namespace
} // namespace zentile::test
