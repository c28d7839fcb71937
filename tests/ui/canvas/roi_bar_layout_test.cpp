// The ROI bar at the window's default size: every button's text fits its button.

#include "../project/project_window_fixture.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QFontMetrics>
#include <QGroupBox>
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
    window->main_tabs->setCurrentWidget(window->mask_designer);
    WorkspacePane *w = window->mask_designer->workspace;
    for (bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "ADVANCED open" : "ADVANCED closed");
        window->mask_designer->source_pane->advanced_box->setChecked(advanced);
        QTest::qWait(50);
        QApplication::processEvents();
        EXPECT_GE(w->width(), 300);
        for (QPushButton *b :
             {w->btn_roi_mode, w->btn_multi_roi, w->btn_save_roi, w->btn_load_roi, w->btn_reset_roi})
            expect_text_fits(b);
        if (!advanced)
            w->grab().save(dir + QStringLiteral("/workspace.png"));
        else
            window->grab().save(dir + QStringLiteral("/window_advanced.png"));
    }
}

} // namespace
} // namespace zentile::test
