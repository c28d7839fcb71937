// The ROI bar at the window's default size: every button's text fits its button.

#include "../project/project_window_fixture.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyleOptionButton>

namespace zentile::test {
namespace {

using RoiBarLayoutTest = ProjectWindowTest;

// The room the button's style leaves for its text, against the text's width in the
// button's font, plain and bold (the checked look).
void expect_text_fits(QPushButton *b)
{
    SCOPED_TRACE(b->text().toStdString());
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect inner = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    QFont bold = b->font();
    bold.setBold(true);
    const int plain_w = QFontMetrics(b->font()).horizontalAdvance(b->text());
    const int bold_w = QFontMetrics(bold).horizontalAdvance(b->text());
    EXPECT_GT(inner.width(), 0);
    EXPECT_LE(plain_w, inner.width()) << "button " << b->width() << " px";
    if (b->isCheckable()) {
        EXPECT_LE(bold_w, inner.width()) << "button " << b->width() << " px (bold)";
    }
}

TEST_F(RoiBarLayoutTest, ButtonTextsFitAtTheDefaultWindowSize)
{
    window->resize(1400, 850);
    window->main_tabs()->setCurrentWidget(window->mask_designer());
    WorkspacePane *w = window->mask_designer()->workspace();
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "ADVANCED open" : "ADVANCED closed");
        window->mask_designer()->source_pane()->advanced_box()->setChecked(advanced);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_GE(w->width(), 300);
        for (QPushButton *b :
             {w->btn_roi_mode(), w->btn_multi_roi(), w->btn_save_roi(), w->btn_load_roi(), w->btn_reset_roi()})
            expect_text_fits(b);
        if (!advanced)
            w->grab().save(dir + QStringLiteral("/workspace.png"));
        else
            window->grab().save(dir + QStringLiteral("/window_advanced.png"));
    }
}

// With ADVANCED open the box takes the pane's spare height, and the workspace's
// header labels keep their whole text.
TEST_F(RoiBarLayoutTest, OpenAdvancedBoxFillsItsPaneAndTheWorkspaceHeaderFits)
{
    window->resize(1400, 850);
    window->main_tabs()->setCurrentWidget(window->mask_designer());
    SourcePane *source = window->mask_designer()->source_pane();
    source->advanced_box()->setChecked(true);
    QTest::qWait(50);
    QApplication::processEvents();
    window->grab().save(dir + QStringLiteral("/advanced_open.png"));
    const QRect box = source->advanced_box()->geometry();
    // nothing below the box but the pane's margin
    EXPECT_GE(box.bottom(), source->height() - 30) << "box " << box.height() << " of " << source->height();
    for (QLabel *l : window->mask_designer()->workspace()->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty() || l->height() > 60)
            continue;
        SCOPED_TRACE(l->text().toStdString());
        // a wrapping label needs the height of its text at its width
        if (l->wordWrap())
            EXPECT_GE(l->contentsRect().height(), l->heightForWidth(l->width()) - 2);
        else
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width());
    }
    source->advanced_box()->setChecked(false);
    QTest::qWait(20);
    EXPECT_LT(source->advanced_box()->height(), 60);
}

} // namespace
} // namespace zentile::test

namespace zentile::test {
namespace {

using CanvasLoadTest = MaskDesignerAlone;

// A document load empties the canvas's undo stack: Ctrl+Z after it brings back
// nothing of the earlier work.
TEST_F(CanvasLoadTest, DocumentLoadClearsTheCanvasUndo)
{
    InteractiveLabel *canvas = page->workspace()->preview_label();
    loader->load_pdf(make_pdf(QStringLiteral("first.pdf")));
    ASSERT_TRUE(wait_load_end());
    ASSERT_TRUE(canvas->has_image());
    canvas->set_roi_mode(true);
    canvas->set_roi_rect(QRectF(0.1, 0.2, 0.5, 0.4));
    QTest::qWait(20);
    page->grab().save(dir + QStringLiteral("/loaded.png"));
    canvas->set_roi_mode(false);
    canvas->shapes.push_back(std::make_shared<RectShape>(0.1, 0.1, 0.4, 0.4));
    canvas->push_undo();
    canvas->shapes.clear();
    canvas->push_undo();
    ASSERT_EQ(canvas->undo_depth(), 2);
    loader->load_pdf(make_pdf(QStringLiteral("second.pdf")));
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(canvas->undo_depth(), 0);
    page->workspace()->undo(); // what the window's Ctrl+Z runs
    EXPECT_TRUE(canvas->shapes.empty());
}

} // namespace
} // namespace zentile::test
