// An ROI dragged across the workspace canvas of the real window: the combined
// preview renders once the drag goes quiet, not at every move, and what it shows is
// the preview of the final ROI.

#include "../project/project_window_fixture.h"

#include "core/export/extractor_export_document.h"
#include "core/masks/group_previews.h"
#include "core/raster/image_files.h"
#include "ui/canvas/interactive_label.h"
#include "ui/groups/group_preview.h"

#include <QListWidget>
#include <QMouseEvent>
#include <QTreeWidget>

namespace zentile::test {
namespace {

class RoiDragPreviewTest : public ProjectWindowTest
{
protected:
    // The preview renders so far, from the debug log's line of each render.
    int renders() const
    {
        QFile log(dir + QStringLiteral("/root/debug.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count("PREVIEW UPDATE: Group 'Inks'"));
    }
    bool wait_quiet()
    {
        const bool idle = QTest::qWaitFor(
            [this] {
                return !window->app().group_preview()->rendering() && QApplication::overrideCursor() == nullptr;
            },
            60000);
        QTest::qWait(900); // the preview's quiet interval, then its render
        return idle && QTest::qWaitFor([this] { return !window->app().group_preview()->rendering(); }, 60000);
    }
};

TEST_F(RoiDragPreviewTest, DragRendersOnceAndShowsTheFinalRoi)
{
    const QString ai = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/pdf/beer_brand_label.ai");
    const QString obj = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR "/obj/shop_bottle.obj");
    if (!QFileInfo::exists(ai) || !QFileInfo::exists(obj))
        GTEST_SKIP() << "the shared fixtures are absent (../shared/fixtures)";
    QDir().mkpath(dir + QStringLiteral("/root")); // where the debug log goes
    set_up_project(QStringLiteral("Drag"), ai, obj, QStringLiteral("Bottle"));
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end(60000));

    // A group of every ink, added with the Return key.
    MaskDesignerPage *page = window->mask_designer();
    dialogs->texts.push_back(QStringLiteral("Inks"));
    click(page->target_pane()->btn_new_group());
    page->source_pane()->color_list()->selectAll();
    QTreeWidget *tree = page->target_pane()->group_list();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    tree->setCurrentItem(tree->topLevelItem(0));
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(wait_quiet());
    ASSERT_GT(tree->topLevelItem(0)->childCount(), 0);

    // Draw a single ROI, then drag it by its middle with 30 moves.
    WorkspacePane *ws = page->workspace();
    InteractiveLabel *canvas = ws->preview_label();
    click(ws->btn_roi_mode());
    canvas->fit_zoom();
    const auto at = [canvas](double nx, double ny) {
        const QRectF f = canvas->_get_final_rect();
        return QPointF(f.x() + nx * f.width(), f.y() + ny * f.height());
    };
    const auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, p, canvas->mapToGlobal(p), button, held, {});
        QApplication::sendEvent(canvas, &e);
    };
    send(QEvent::MouseButtonPress, at(0.2, 0.2), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, at(0.4, 0.4), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(0.5, 0.5), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(wait_quiet());
    ASSERT_TRUE(window->app().state().roi());
    const NormRect drawn = *window->app().state().roi();
    const int before = renders();

    const QPointF from = at(0.35, 0.35);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 30; ++i) {
        send(QEvent::MouseMove, from + QPointF(2.0 * i, 1.0 * i), Qt::NoButton, Qt::LeftButton);
        QTest::qWait(10);
    }
    send(QEvent::MouseButtonRelease, from + QPointF(60, 30), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(wait_quiet());
    ASSERT_TRUE(window->app().state().roi());
    const NormRect final_roi = *window->app().state().roi();
    EXPECT_GT(final_roi.x, drawn.x + 0.01);
    EXPECT_GT(final_roi.y, drawn.y + 0.01);
    EXPECT_EQ(renders() - before, 1) << "one render for the whole drag";

    // What the window shows and pushed is the preview of the final ROI.
    ExtractorExportDocument doc(*window->app().state().extractor(), *window->app().state().colors());
    const Json group = window->app().state().shader_groups()[0];
    const CombinedPreview want = render_combined_preview(doc, group, QStringLiteral("Inks"),
                                                         CropSpec{final_roi, {}}, RenderHooks{});
    const QImage shown = read_image_file(window->app().group_preview()->last_preview_file());
    ASSERT_EQ(shown.size(), want.image.size());
    EXPECT_EQ(shown.convertToFormat(want.image.format()), want.image);
}

} // namespace
} // namespace zentile::test
