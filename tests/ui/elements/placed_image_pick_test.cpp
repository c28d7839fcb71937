// Picking a placed image on a real label in the mask designer: a click where the image is
// drawn selects its row, and its outline is the box where it is drawn.

#include "../project/project_window_fixture.h"

#include "core/analysis/color_extractor.h"
#include "ui/canvas/interactive_label.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/source_pane.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QGroupBox>
#include <QTabWidget>
#include <QWheelEvent>

namespace zentile::test {
namespace {

using PlacedImagePick = MaskDesignerAlone;

TEST_F(PlacedImagePick, AClickOnAWideImageSelectsItAndOutlinesWhereItIsDrawn)
{
    ZT_SHARED_FIXTURE(ai, "pdf/game_menu_placed_images.ai");
    page->resize(1600, 900);
    loader->load_pdf(ai);
    ASSERT_TRUE(wait_load_end(60000));
    const ColorExtractor &colors = *state.colors();
    const PageSize size = state.page_size();
    SourcePane *source = page->source_pane();
    source->advanced_box()->setChecked(true);
    source->source_tabs()->setCurrentIndex(0);
    InteractiveLabel *canvas = page->workspace()->preview_label();
    QTest::qWait(20);
    // the user zooms out until the whole page shows
    for (int i = 0; i < 20 && !QRectF(canvas->rect()).contains(canvas->view().final_rect()); ++i) {
        const QPointF mid(canvas->width() / 2.0, canvas->height() / 2.0);
        QWheelEvent wheel(mid, canvas->mapToGlobal(mid), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
    }
    ASSERT_TRUE(QRectF(canvas->rect()).contains(canvas->view().final_rect()));

    ElementPtr wide;
    for (const ElementPtr &e : colors.elements)
        if (e->type == "image" && e->bbox->width() > 800) {
            wide = e;
            break;
        }
    ASSERT_TRUE(wide);
    // left of the narrow image drawn over it
    const double px = wide->bbox->x0 + 60, py = (wide->bbox->y0 + wide->bbox->y1) / 2;
    const QRectF f = canvas->view().final_rect();
    const QPoint at(int(f.x() + px / size.width * f.width()), int(f.y() + py / size.height * f.height()));
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);

    ElementTreeWidget *tree = source->element_tree();
    EXPECT_EQ(tree->get_selected_element_ids(), std::vector<std::string>{wide->id});
    ASSERT_EQ(canvas->highlights.size(), 1u);
    const auto &box = canvas->highlights[0];
    EXPECT_NEAR(box[0], wide->bbox->x0 / size.width, 1e-6);
    EXPECT_NEAR(box[1], wide->bbox->y0 / size.height, 1e-6);
    EXPECT_NEAR(box[2], wide->bbox->x1 / size.width, 1e-6);
    EXPECT_NEAR(box[3], wide->bbox->y1 / size.height, 1e-6);
    page->grab().save(dir + QStringLiteral("/placed_image_pick.png"));
}

} // namespace
} // namespace zentile::test
