// The window at its default and minimum sizes, read as a user would see it.

#include "ui/main_window/zentile_app.h"
#include "ui/support/test_window.h"

#include "../../support/test_support.h"
#include "../support/frame_widgets.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/frame_tabs.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "ui/studio/layer_item_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/studio/standard_material_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zentile {
namespace {

class WindowLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::test_output_dir();
        qputenv("ZENTILE_ROOT", QFile::encodeName(root));
        test::write_file(root + QStringLiteral("/config/dcc_paths.json"),
                         R"({"blender": "", "c4d": "", "houdini": ""})");
        w = std::make_unique<test::TestWindow>();
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    }
    void TearDown() override
    {
        w.reset();
        qunsetenv("ZENTILE_ROOT");
    }

    QString root;
    std::unique_ptr<test::TestWindow> w;
};

// Screenshots kept for a person to look at: build/screens.
QString screens_dir()
{
    const QString d = QStringLiteral(ZENTILE_BIN_DIR "/../screens");
    QDir().mkpath(d);
    return QDir::cleanPath(d);
}

// A wheel turn sent to the widget under a global point, as the window system would.
void wheel_at(QWidget *target, QPoint local, int delta_y)
{
    QWheelEvent e(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(0, 0), QPoint(0, delta_y),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

// The scroll bar of the first scroll area around w that can scroll, or null.
QScrollBar *scrolling_bar_around(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *a = qobject_cast<QScrollArea *>(p); a && a->verticalScrollBar()->maximum() > 0)
            return a->verticalScrollBar();
    return nullptr;
}

TEST_F(WindowLayout, MaterialPanelScrollsWithAVisibleBarAndTheWheelLeavesSlidersAlone)
{
    ASSERT_EQ(w->size(), QSize(1400, 850));
    w->main_tabs()->setCurrentIndex(TAB_STUDIO);
    QTest::qWait(50);
    auto *panel = w->shader_studio()->material_panel();
    panel->load_layer(QStringLiteral("Base Color (fond)"), Json{{"metallic", 1.0}});
    auto *panel_scroll = qobject_cast<QScrollArea *>(panel->parentWidget()->parentWidget());
    ASSERT_NE(panel_scroll, nullptr);
    QTest::qWait(50);
    w->grab().save(screens_dir() + QStringLiteral("/studio_1400x850.png"));

    // The panel's own area keeps its height inside its box, and every slider row its own.
    EXPECT_GE(panel_scroll->height(), 260);
    EXPECT_TRUE(panel_scroll->parentWidget()->rect().contains(panel_scroll->geometry()));
    const QList<QSlider *> sliders = {panel->metallic(), panel->roughness(), panel->reflection(),
                                      panel->coating(), panel->opacity()};
    for (QSlider *s : sliders)
        EXPECT_EQ(s->height(), 20) << s->objectName().toStdString();

    // Sliders out of sight can be reached by a scroll bar the user sees.
    QScrollBar *bar = nullptr;
    for (QSlider *s : sliders) {
        const QRect seen = s->visibleRegion().boundingRect();
        if (seen.size() != s->size()) {
            bar = scrolling_bar_around(s);
            ASSERT_NE(bar, nullptr) << s->objectName().toStdString() << " is hidden and nothing scrolls";
            EXPECT_TRUE(bar->isVisible());
            EXPECT_GE(bar->width(), 8);
        }
    }
    if (!bar)
        bar = scrolling_bar_around(panel->metallic());
    ASSERT_NE(bar, nullptr) << "at 1400 x 850 the studio column is taller than the window";

    // The wheel over the unfocused slider scrolls, and the slider keeps its value.
    QSlider *s = panel->metallic();
    ASSERT_FALSE(s->hasFocus());
    bar->setValue(0);
    QTest::qWait(20);
    wheel_at(s, s->rect().center(), -120);
    QTest::qWait(20);
    EXPECT_EQ(s->value(), 100);
    EXPECT_GT(bar->value(), 0);

    // With the focus the slider takes the wheel.
    QApplication::setActiveWindow(w.get());
    s->setFocus();
    QTest::qWait(20);
    ASSERT_TRUE(s->hasFocus());
    wheel_at(s, s->rect().center(), -120);
    QTest::qWait(20);
    EXPECT_LT(s->value(), 100);
}

// The studio's layer rows in the window's style: the clicked row alone has the
// highlight fill and the accent border.
TEST_F(WindowLayout, SelectedStudioLayerRowIsHighlighted)
{
    const QString obj = test::write_file(root + QStringLiteral("/a.obj"),
                                         "o Body\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    RecordPtr r = make_product_record(QStringLiteral("A"), QStringLiteral("A"), obj, {});
    (*r)["shader_groups"] = Json::array({Json{{"name", "Gold"}, {"layers", Json::array()}},
                                         Json{{"name", "Silver"}, {"layers", Json::array()}}});
    w->app().state().set_products({r});
    w->main_tabs()->setCurrentIndex(TAB_STUDIO);
    ShaderStudioWidget *studio = w->shader_studio();
    studio->set_groups(record_shader_groups(*studio->current_record()));
    QTest::qWait(50);
    for (const char *clicked : {"Gold", "Silver"}) {
        QTest::mouseClick(studio->row(QString::fromLatin1(clicked))->name_label(), Qt::LeftButton);
        QTest::qWait(30);
        w->grab().save(screens_dir() + QStringLiteral("/studio_row_%1.png").arg(QString::fromLatin1(clicked)));
        for (const char *key : {"Gold", "Silver", "__base__"}) {
            SCOPED_TRACE(std::string(clicked) + " clicked, row " + key);
            QFrame *row = studio->row_container(QString::fromLatin1(key));
            const QImage img = row->grab().toImage();
            const bool selected = qstrcmp(clicked, key) == 0;
            EXPECT_EQ(QColor(img.pixel(img.width() / 2, 0)), QColor(selected ? "#00A3FF" : "#272727"));
            EXPECT_EQ(QColor(img.pixel(img.width() / 2, 2)), QColor(selected ? "#162132" : "#1C1C1C"));
        }
    }
}

// What a person would find wrong in a shown tab: laid-out siblings that overlap and
// texts wider than their widget.
QStringList layout_faults(QWidget *top)
{
    // the tight box is rounded outward to whole pixels at both ends
    constexpr int kInkSlack = 2;
    QStringList faults;
    const auto name = [](const QWidget *x) {
        QString t;
        if (auto *l = qobject_cast<const QLabel *>(x))
            t = l->text();
        else if (auto *b = qobject_cast<const QAbstractButton *>(x))
            t = b->text();
        return QStringLiteral("%1 '%2' %3")
            .arg(QString::fromLatin1(x->metaObject()->className()), t, x->objectName());
    };
    QList<QWidget *> all = top->findChildren<QWidget *>();
    all.prepend(top);
    for (QWidget *p : all) {
        auto *splitter = qobject_cast<QSplitter *>(p);
        if (!p->isVisible() || (!p->layout() && !splitter))
            continue;
        QList<QWidget *> kids;
        for (QWidget *c : p->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && !c->isWindow() &&
                (splitter ? splitter->indexOf(c) >= 0 : p->layout()->indexOf(c) >= 0))
                kids << c;
        // a pane drawing past its own width runs under its neighbour
        if (splitter)
            for (QWidget *c : kids)
                if (c->minimumSizeHint().width() > c->width() && c->layout() &&
                    c->layout()->minimumSize().width() > c->width())
                    faults << QStringLiteral("pane squeezed: %1 needs %2 px, has %3")
                                  .arg(name(c))
                                  .arg(c->layout()->minimumSize().width())
                                  .arg(c->width());
        for (int a = 0; a < kids.size(); ++a)
            for (int b = a + 1; b < kids.size(); ++b)
                if (kids[a]->geometry().intersects(kids[b]->geometry()))
                    faults << QStringLiteral("overlap: %1 and %2").arg(name(kids[a]), name(kids[b]));
    }
    for (QWidget *x : all) {
        if (!x->isVisible() || x->visibleRegion().isEmpty())
            continue;
        if (auto *l = qobject_cast<QLabel *>(x)) {
            if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text()))
                continue;
            // the ink of the text, line by line
            int need = 0;
            for (const QString &line : l->text().split(QLatin1Char('\n')))
                need = std::max(need, l->fontMetrics().tightBoundingRect(line).width());
            if (need - kInkSlack > l->contentsRect().width())
                faults << QStringLiteral("cut: %1 needs %2 px, has %3")
                              .arg(name(l))
                              .arg(need)
                              .arg(l->contentsRect().width());
        } else if (auto *b = qobject_cast<QPushButton *>(x)) {
            if (b->text().isEmpty())
                continue;
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect inner = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
            int need = b->fontMetrics().tightBoundingRect(b->text()).width();
            if (!b->icon().isNull())
                need += b->iconSize().width() + 4;
            if (need - kInkSlack > inner.width())
                faults
                    << QStringLiteral("cut: %1 needs %2 px, has %3").arg(name(b)).arg(need).arg(inner.width());
        } else if (auto *c = qobject_cast<QCheckBox *>(x)) {
            if (c->text().isEmpty())
                continue;
            QStyleOptionButton opt;
            opt.initFrom(c);
            opt.text = c->text();
            const QRect text = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
            const int room = std::min(text.right(), c->rect().right()) - text.left() + 1;
            const int need = c->fontMetrics().tightBoundingRect(c->text()).width();
            if (need - kInkSlack > room)
                faults << QStringLiteral("cut: %1 needs %2 px, has %3").arg(name(c)).arg(need).arg(room);
        }
    }
    return faults;
}

// What is wrong with the main tab bar: titles shortened or pushed out of sight,
// scroll arrows, and marks at the tabs' edges that their inner fill does not have.
QStringList tab_bar_faults(FrameTabs *tabs)
{
    QStringList faults;
    QTabBar *bar = tabs->tabBar();
    for (QToolButton *arrow : bar->findChildren<QToolButton *>())
        if (arrow->isVisible())
            faults << QStringLiteral("scroll arrow shown");
    if (QWidget *corner = tabs->cornerWidget(Qt::TopRightCorner);
        corner && corner->geometry().intersects(bar->geometry()))
        faults << QStringLiteral("tab bar runs under the corner button");
    const QImage img = bar->grab().toImage();
    QRect previous;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect r = bar->tabRect(i);
        if (tabs->painted_tab_text(i) != tabs->tabText(i))
            faults << QStringLiteral("cut tab: '%1' painted as '%2'")
                          .arg(tabs->tabText(i), tabs->painted_tab_text(i));
        if (!bar->rect().contains(r))
            faults << QStringLiteral("tab '%1' out of the bar").arg(tabs->tabText(i));
        // each side of a boundary looks, in the top rows, like its tab 8 px inside
        if (previous.isValid() && previous.right() + 1 == r.left()) {
            for (int y = r.top(); y < r.top() + 6; ++y)
                for (int x = r.left() - 4; x < r.left() + 4; ++x) {
                    const int inner = x < r.left() ? previous.right() - 8 : r.left() + 8;
                    if (img.pixel(x, y) != img.pixel(inner, y)) {
                        faults << QStringLiteral("mark at the edge of '%1' (%2, %3)")
                                      .arg(tabs->tabText(i))
                                      .arg(x)
                                      .arg(y);
                        x = r.left() + 4;
                        y = r.top() + 6;
                    }
                }
        }
        previous = r;
    }
    return faults;
}

// A failure's text names a file and a reason, often longer than the window is wide:
// the status line shows all of it and the window keeps its minimum size.
TEST_F(WindowLayout, LongStatusTextIsShownWholeAtTheMinimumSize)
{
    w->resize(950, 650);
    QLabel *status = test::status_line(*w);
    status->setText(
        QStringLiteral("❌ Cannot open \"%1.ai\": it is not a readable PDF or PDF-compatible .ai file "
                       "(the file is not a PDF). MuPDF: no objects found")
            .arg(QString(60, QLatin1Char('n'))));
    QTest::qWait(60);
    QApplication::processEvents();
    w->grab().save(screens_dir() + QStringLiteral("/status_950x650.png"));
    EXPECT_EQ(w->size(), QSize(950, 650));
    EXPECT_LE(w->minimumSizeHint().width(), 950);
    EXPECT_TRUE(
        w->rect().contains(status->geometry().translated(status->parentWidget()->mapTo(w.get(), QPoint()))));
    const QRect need = status->fontMetrics().boundingRect(status->contentsRect(), Qt::TextWordWrap,
                                                          status->text());
    EXPECT_LE(need.height(), status->contentsRect().height()) << "the text is cut";
}

TEST_F(WindowLayout, EveryTabAtDefaultAndMinimumSizeHasNoOverlapOrCutText)
{
    QTabWidget *tabs = w->main_tabs();
    struct Case
    {
        QSize size;
        int tab;
    };
    std::vector<Case> cases;
    for (int i = 0; i < tabs->count(); ++i)
        cases.push_back({QSize(1400, 850), i});
    for (int i = 0; i < tabs->count(); ++i)
        cases.push_back({QSize(950, 650), i});
    std::vector<int> wide_tabs;
    for (const Case &c : cases) {
        w->resize(c.size);
        // the setup tab too, which only the corner button opens
        tabs->setCurrentIndex(c.tab);
        QTest::qWait(60);
        QApplication::processEvents();
        ASSERT_TRUE(tabs->widget(c.tab)->isVisible());
        w->grab().save(QStringLiteral("%1/tab%2_%3x%4.png")
                           .arg(screens_dir())
                           .arg(c.tab)
                           .arg(c.size.width())
                           .arg(c.size.height()));
        SCOPED_TRACE(QStringLiteral("%1 at %2 x %3")
                         .arg(tabs->tabText(c.tab))
                         .arg(c.size.width())
                         .arg(c.size.height())
                         .toStdString());
        QStringList faults = layout_faults(tabs->widget(c.tab));
        faults << tab_bar_faults(qobject_cast<FrameTabs *>(tabs));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
        if (c.size == QSize(1400, 850))
            wide_tabs.push_back(tabs->tabBar()->tabRect(TAB_PROJECT).width());
    }
    // Back at the default size the tabs take their full padding again.
    w->resize(1400, 850);
    QTest::qWait(60);
    EXPECT_EQ(tabs->tabBar()->tabRect(TAB_PROJECT).width(), wide_tabs.front());
}

} // namespace
} // namespace zentile
