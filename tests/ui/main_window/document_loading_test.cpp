#include "../project/project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/main_window/frame_rules.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>

#include <mutex>

namespace zentile::test {
namespace {

using DocumentLoadingTest = ProjectWindowTest;

// Console lines of the running test.
class LogCapture
{
public:
    LogCapture()
    {
        set_log_sink([this](const std::string &line) {
            const std::lock_guard g(_lock);
            _lines << QString::fromStdString(line);
        });
    }
    ~LogCapture() { set_log_sink({}); }
    QStringList lines()
    {
        const std::lock_guard g(_lock);
        return _lines;
    }

private:
    std::mutex _lock;
    QStringList _lines;
};

// A page with one image at (20, 10)-(120, 60) in page space.
QString make_image_pdf(const QString &path)
{
    PdfBuilder b;
    const int img = b.add_image(16, 8, 200, 30, 30);
    PdfPageSpec page;
    page.content = "q 100 0 0 50 20 40 cm /Im1 Do Q\n";
    page.xobjects = {{"Im1", img}};
    b.add_page(page);
    return b.save(path);
}

TEST_F(MaskDesignerAlone, CompanionManifestCorrectsImageBoxes)
{
    struct Case
    {
        const char *name;
        const char *bounds;
        bool applied;
    };
    const Case cases[] = {
        {"clip inside the image", "[30, -20, 80, -50]", true},
        {"malformed bounds", "[30, -20, 80]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sub = dir + QLatin1Char('/') +
                            QString::fromUtf8(c.name).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString pdf = make_image_pdf(sub + QStringLiteral("/box.front.pdf"));
        write_file(sub + QStringLiteral("/box.front_Zentile/manifest.json"),
                   QByteArray(
                       R"({"layer_count": 3, "artboard": {"x": 0, "y": 0, "width": 200, "height": 100},
                     "tree": [{"type": "group", "clipped": true, "children": [
                       {"type": "path", "is_clip_mask": true, "bounds": )") +
                       c.bounds + R"(}, {"type": "raster"}]}]})");
        LogCapture log;
        loader->load_pdf(pdf);
        ASSERT_TRUE(wait_load_end());
        ASSERT_TRUE(state.colors());
        EXPECT_TRUE(log.lines().contains(QStringLiteral("[Bridge] Manifest loaded: 3 layers")))
            << u8(log.lines().join(QStringLiteral(" / ")));
        ElementPtr image;
        for (const ElementPtr &e : state.colors()->elements)
            if (e->type == "image")
                image = e;
        ASSERT_TRUE(image);
        const bool failed_line =
            !log.lines().filter(QStringLiteral("[Bridge] Failed to apply clip corrections: ")).isEmpty();
        EXPECT_EQ(failed_line, !c.applied);
        if (failed_line) {
            // The failure line is followed by its trace.
            const QStringList lines = log.lines();
            qsizetype at = 0;
            while (at < lines.size() &&
                   !lines[at].startsWith(QStringLiteral("[Bridge] Failed to apply clip corrections: ")))
                ++at;
            ASSERT_LT(at + 2, lines.size());
            EXPECT_EQ(lines[at + 1], QStringLiteral("Traceback (innermost last):"));
            EXPECT_TRUE(lines[at + 2].startsWith(QStringLiteral("  "))) << u8(lines[at + 2]);
        }
        if (c.applied) {
            ASSERT_TRUE(image->clipped_bbox.has_value());
            EXPECT_EQ(*image->clipped_bbox, (Rect{30, 20, 80, 50}));
        }
        // The load finishes either way.
        EXPECT_TRUE(services.status().startsWith(QStringLiteral("Loaded. Found ")));
    }
}

TEST_F(MaskDesignerAlone, ADeepManifestIsRefusedAndTheLoadFinishes)
{
    // 200 KB: a tree nested 100,000 deep
    const QString pdf = make_image_pdf(dir + QStringLiteral("/deep/box.front.pdf"));
    write_file(dir + QStringLiteral("/deep/box.front_Zentile/manifest.json"),
               "{\"tree\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    LogCapture log;
    loader->load_pdf(pdf);
    ASSERT_TRUE(wait_load_end());
    ASSERT_TRUE(state.colors());
    const QStringList failed = log.lines().filter(
        QStringLiteral("[Bridge] Failed to apply clip corrections: "));
    ASSERT_EQ(failed.size(), 1) << u8(log.lines().join(QStringLiteral(" / ")));
    EXPECT_TRUE(failed[0].contains(QStringLiteral("manifest.json nests deeper than 256 levels")))
        << u8(failed[0]);
    for (const ElementPtr &e : state.colors()->elements) {
        if (e->type == "image") {
            EXPECT_FALSE(e->clipped_bbox.has_value()) << "the image boxes are left as the analysis made them";
        }
    }
    EXPECT_TRUE(services.status().startsWith(QStringLiteral("Loaded. Found ")));
}

TEST_F(DocumentLoadingTest, LoadWithoutProductsLeavesSelectorsAndTheCurrentTab)
{
    QComboBox *staging = window->staging_tab()->active_asset_combo();
    QComboBox *designer = window->mask_designer()->target_pane()->active_asset_combo();
    ASSERT_EQ(staging->count(), 1);
    EXPECT_EQ(staging->itemText(0), QStringLiteral("No Products Found"));
    const QString pdf = make_image_pdf(dir + QStringLiteral("/plain.pdf"));
    window->app().loader()->load_pdf(pdf);
    EXPECT_EQ(file_path_label(*window)->text(), pdf);
    EXPECT_TRUE(progress_line(*window)->isVisible());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_PROJECT);
    EXPECT_TRUE(window->mask_designer()->workspace()->preview_label()->snap_lines.empty());
    EXPECT_EQ(staging->count(), 1);
    EXPECT_EQ(staging->itemText(0), QStringLiteral("No Products Found"));
    EXPECT_EQ(designer->count(), 0);
    EXPECT_EQ(window->mask_designer()->source_pane()->source_tabs()->currentIndex(), 0);
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("Loaded. Found 1 colors, 1 elements."));
}

TEST_F(DocumentLoadingTest, LoadRewiresTheTabSelectorsToTheirTabsAndTheDesigner)
{
    const QString pdf = make_image_pdf(dir + QStringLiteral("/label.pdf"));
    const QString a = make_obj(QStringLiteral("a.obj"));
    const QString b = write_file(dir + QStringLiteral("/b.obj"),
                                 "o Cap\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng Top\nf 1 2 3\n");
    set_up_project(QStringLiteral("Two"), pdf, a, QStringLiteral("A"));
    add_product(b, QStringLiteral("B"));
    click(tab->btn_start());
    ASSERT_TRUE(wait_load_end());
    QComboBox *designer = window->mask_designer()->target_pane()->active_asset_combo();
    ASSERT_EQ(designer->count(), 2);
    EXPECT_EQ(designer->currentIndex(), 0);

    // The staging selector drives its own tab (its model) and then the designer's.
    window->staging_tab()->active_asset_combo()->setCurrentIndex(1);
    EXPECT_EQ(window->staging_tab()->viewer()->loaded_path(), b);
    EXPECT_EQ(designer->currentIndex(), 1);
    window->staging_tab()->active_asset_combo()->setCurrentIndex(0);
    EXPECT_EQ(designer->currentIndex(), 0);
    // The studio's likewise.
    window->shader_studio()->active_asset_combo()->setCurrentIndex(1);
    EXPECT_EQ(window->shader_studio()->current_asset_index(), 1);
    EXPECT_EQ(designer->currentIndex(), 1);

    // A second load rewires once: one change still reaches the designer exactly once.
    window->app().loader()->load_pdf(pdf);
    ASSERT_TRUE(wait_load_end());
    ASSERT_EQ(designer->currentIndex(), 0);
    QSignalSpy spy(designer, &QComboBox::currentIndexChanged);
    window->staging_tab()->active_asset_combo()->setCurrentIndex(1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(designer->currentIndex(), 1);
}

TEST_F(DocumentLoadingTest, FirstModelMissingStillLoadsTheDocument)
{
    const QString pdf = make_image_pdf(dir + QStringLiteral("/label.pdf"));
    const QString obj = make_obj(QStringLiteral("gone.obj"));
    set_up_project(QStringLiteral("Gone"), pdf, obj, QStringLiteral("Gone"));
    ASSERT_TRUE(QFile::remove(obj));
    click(tab->btn_start());
    EXPECT_TRUE(window->staging_tab()->viewer()->loaded_path().isEmpty());
    EXPECT_TRUE(window->shader_studio()->obj_path().isEmpty());
    ASSERT_TRUE(wait_load_end());
    EXPECT_TRUE(window->app().state().colors());
    EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_MASK_DESIGNER);
}

} // namespace
} // namespace zentile::test

namespace zentile::test {
namespace {

TEST_F(MaskDesignerAlone, RealIllustratorDocumentLoadsIntoTheDesigner)
{
    ZT_SHARED_FIXTURE(ai, "pdf/game_menu_placed_images.ai");
    loader->load_pdf(ai);
    ASSERT_TRUE(wait_load_end(60000));
    ASSERT_TRUE(state.colors());
    const int inks = page->source_pane()->color_list()->count();
    EXPECT_GT(inks, 0);
    EXPECT_EQ(
        services.status(),
        QStringLiteral("Loaded. Found %1 colors, %2 elements.").arg(inks).arg(state.colors()->elements.size()));
    // the 150 dpi preview of the page is on the canvas
    const PageBox box = state.extractor()->doc->page_rect(0);
    const QSize px = page->workspace()->preview_label()->pixmap().size();
    EXPECT_NEAR(px.width(), box.width() * 150.0 / 72.0, 1.0);
    EXPECT_NEAR(px.height(), box.height() * 150.0 / 72.0, 1.0);
}

} // namespace
} // namespace zentile::test
