#include "ui/main_window/zentile_app.h"
#include "ui/support/test_window.h"
#include "../support/frame_widgets.h"

#include "../../support/test_support.h"
#include "../support/scripted_dialogs.h"
#include "core/mask_shapes/mask_shape.h"
#include "core/util/log.h"
#include "core/project/project_state.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/element_tree_widget.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/groups/target_pane.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/canvas/interactive_label.h"
#include "ui/common/services.h"
#include "ui/main_window/frame_rules.h"
#include "ui/setup/setup_tab.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentile {
namespace {

using namespace zentile::test;

// Window shortcuts need the window to be the active one. Other test processes share
// the display and may take the focus, so the window is made active before each key.
void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, mods);
}

// Every test gets its own application root, so the window never reads or writes the
// source tree's config/ or debug.log.
class ZentileAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test::test_output_dir();
        qputenv("ZENTILE_ROOT", QFile::encodeName(root));
    }
    void TearDown() override { qunsetenv("ZENTILE_ROOT"); }

    // The window with or without dcc_paths.json under the application root.
    std::unique_ptr<TestWindow> make_window(bool with_dcc_paths)
    {
        if (with_dcc_paths)
            test::write_file(root + QStringLiteral("/config/dcc_paths.json"),
                             R"({"blender": "", "c4d": "", "houdini": ""})");
        auto w = std::make_unique<TestWindow>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    QString root;
};

// Panes built alone over a project state and a services double.
class PanesAlone : public ::testing::Test
{
protected:
    template <class Pane>
    std::unique_ptr<Pane> show(std::unique_ptr<Pane> pane)
    {
        pane->resize(1400, 800);
        pane->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return pane;
    }
    ProjectState state;
    test::FakeServices services;
};

TEST_F(ZentileAppTest, TitleSizesAndFiveTabsInOrder)
{
    auto w = make_window(true);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Zentile v1.6.2"));
    EXPECT_EQ(w->minimumSize(), QSize(950, 650));
    EXPECT_EQ(w->size(), QSize(1400, 850));

    const QStringList expected = {QStringLiteral("⬡ PROJECT"), QStringLiteral("MASK DESIGNER"),
                                  QStringLiteral("PREVIEW PROJECTION"), QStringLiteral("SHADER STUDIO"),
                                  QStringLiteral("⚙️ SETUP / PLUGINS")};
    ASSERT_EQ(w->main_tabs()->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(w->main_tabs()->tabText(i), expected[i]) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(w->main_tabs()->isTabVisible(i)) << i;
    EXPECT_FALSE(w->main_tabs()->isTabVisible(TAB_SETUP));

    EXPECT_EQ(w->main_tabs()->widget(TAB_STAGING), w->staging_tab());
    EXPECT_EQ(w->main_tabs()->widget(TAB_STUDIO), w->shader_studio());
    EXPECT_EQ(w->main_tabs()->widget(TAB_SETUP), w->setup_tab());
    EXPECT_EQ(w->setup_tab()->window(), w.get());
    EXPECT_EQ(w->main_tabs()->cornerWidget(Qt::TopRightCorner), setup_corner_button(*w));
    EXPECT_TRUE(setup_corner_button(*w)->isCheckable());
}

TEST_F(ZentileAppTest, ShrinksTo950x650AndNoFurther)
{
    auto w = make_window(true);
    w->resize(950, 650);
    QTest::qWait(50);
    EXPECT_EQ(w->size(), QSize(950, 650));
    w->resize(600, 400);
    QTest::qWait(50);
    EXPECT_GE(w->width(), 950);
    EXPECT_GE(w->height(), 650);
}

TEST_F(ZentileAppTest, StartTabFollowsDccPathsFile)
{
    struct Case
    {
        const char *name;
        bool dcc_paths;
        int tab;
        bool corner_checked;
        bool prev;
        bool next;
    };
    const Case cases[] = {
        {"no dcc_paths.json: setup", false, TAB_SETUP, true, true, false},
        {"dcc_paths.json present: project", true, TAB_PROJECT, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root + QStringLiteral("/config")).removeRecursively();
        auto w = make_window(c.dcc_paths);
        const QString dcc_file = w->setup_tab()->dcc_path_file();
        EXPECT_TRUE(dcc_file.startsWith(root)) << dcc_file.toStdString();
        EXPECT_EQ(QFileInfo(dcc_file).fileName(), QStringLiteral("dcc_paths.json"));
        EXPECT_EQ(w->main_tabs()->currentIndex(), c.tab);
        EXPECT_EQ(setup_corner_button(*w)->isChecked(), c.corner_checked);
        EXPECT_EQ(prev_tab_button(*w)->isVisible(), c.prev);
        EXPECT_EQ(next_tab_button(*w)->isVisible(), c.next);
    }
}

TEST_F(ZentileAppTest, NavigationButtonsWalkTheVisibleTabs)
{
    struct Case
    {
        const char *name;
        int from;
        bool press_next; // else PREVIOUS
        int to;
        bool prev;
        bool next;
    };
    const Case cases[] = {
        {"project -> mask designer", TAB_PROJECT, true, TAB_MASK_DESIGNER, true, true},
        {"mask designer -> staging", TAB_MASK_DESIGNER, true, TAB_STAGING, true, true},
        {"staging -> studio, no next", TAB_STAGING, true, TAB_STUDIO, true, false},
        {"setup -> studio", TAB_SETUP, false, TAB_STUDIO, true, false},
        {"mask designer -> project, no previous", TAB_MASK_DESIGNER, false, TAB_PROJECT, false, true},
    };
    auto w = make_window(true);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        w->main_tabs()->setCurrentIndex(c.from);
        QPushButton *b = c.press_next ? next_tab_button(*w) : prev_tab_button(*w);
        ASSERT_TRUE(b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(w->main_tabs()->currentIndex(), c.to);
        EXPECT_EQ(prev_tab_button(*w)->isVisible(), c.prev);
        EXPECT_EQ(next_tab_button(*w)->isVisible(), c.next);
    }
}

TEST_F(ZentileAppTest, PrevAndNextStopAtTheEnds)
{
    auto w = make_window(true);
    w->main_tabs()->setCurrentIndex(TAB_STUDIO);
    w->_go_next_tab(); // the hidden setup tab is never reached this way
    EXPECT_EQ(w->main_tabs()->currentIndex(), TAB_STUDIO);
    w->main_tabs()->setCurrentIndex(TAB_PROJECT);
    w->_go_prev_tab();
    EXPECT_EQ(w->main_tabs()->currentIndex(), TAB_PROJECT);
}

TEST_F(ZentileAppTest, HiddenSetupTabLeavesNoTraceOnTheTabBar)
{
    auto w = make_window(false); // opens on the setup tab
    ASSERT_EQ(w->main_tabs()->currentIndex(), TAB_SETUP);
    QApplication::processEvents();
    // Only a selected tab has white text (the rounded corners show the grab's light
    // grey); the visible tabs are all unselected here,
    // so a white pixel on the bar is the hidden tab painted anyway.
    auto white_pixels = [&] {
        const QImage img = w->main_tabs()->tabBar()->grab().toImage();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 0xF8 && c.green() > 0xF8 && c.blue() > 0xF8;
            }
        return n;
    };
    EXPECT_EQ(white_pixels(), 0);
    // the check sees a selected tab's text
    w->main_tabs()->setCurrentIndex(TAB_STUDIO);
    QApplication::processEvents();
    EXPECT_GT(white_pixels(), 0);
}

TEST_F(ZentileAppTest, SetupPageShowsTheDarkBackground)
{
    auto w = make_window(false);
    ASSERT_EQ(w->main_tabs()->currentIndex(), TAB_SETUP);
    QApplication::processEvents();
    // the 40 px margin left of the title: no widget of its own paints there
    const QImage img =
        w->grab(QRect(w->setup_tab()->mapTo(w.get(), QPoint(0, 0)), w->setup_tab()->size())).toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_LT(img.pixelColor(12, 12).lightness(), 0x40) << img.pixelColor(12, 12).name().toStdString();
    // and the intro line (#CCC) stands out from it
    EXPECT_GT(QColor(0xCC, 0xCC, 0xCC).lightness() - img.pixelColor(12, 12).lightness(), 0x80);
}

TEST_F(ZentileAppTest, CornerButtonCheckedExactlyOnSetup)
{
    auto w = make_window(true);
    QTest::mouseClick(setup_corner_button(*w), Qt::LeftButton);
    EXPECT_EQ(w->main_tabs()->currentIndex(), TAB_SETUP);
    EXPECT_TRUE(setup_corner_button(*w)->isChecked());
    // a second click stays on setup and keeps the button checked
    QTest::mouseClick(setup_corner_button(*w), Qt::LeftButton);
    EXPECT_EQ(w->main_tabs()->currentIndex(), TAB_SETUP);
    EXPECT_TRUE(setup_corner_button(*w)->isChecked());
    QTest::mouseClick(prev_tab_button(*w), Qt::LeftButton);
    EXPECT_EQ(w->main_tabs()->currentIndex(), TAB_STUDIO);
    EXPECT_FALSE(setup_corner_button(*w)->isChecked());
}

TEST_F(ZentileAppTest, AccentFollowsTheCurrentTab)
{
    auto w = make_window(true);
    struct Case
    {
        int tab;
        const char *accent;
    };
    const Case cases[] = {{TAB_PROJECT, "#8E44AD"},
                          {TAB_MASK_DESIGNER, "#00A3FF"},
                          {TAB_STAGING, "#E67E22"},
                          {TAB_STUDIO, "#27AE60"},
                          {TAB_SETUP, "#00A3FF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab);
        w->main_tabs()->setCurrentIndex(c.tab);
        // the accent is the tab bar's own style (the pages below keep theirs)
        const QTabBar *bar = w->main_tabs()->tabBar();
        EXPECT_TRUE(
            bar->styleSheet().contains(QStringLiteral("border-top: 3px solid ") + QLatin1String(c.accent)));
        for (int i = 0; i < 4; ++i) {
            const QColor want = i == c.tab ? QColor::fromString(tab_accent(i))
                                           : QColor::fromString(QStringLiteral("#888"));
            EXPECT_EQ(w->main_tabs()->tabBar()->tabTextColor(i), want) << i;
        }
    }
    EXPECT_TRUE(w->visited_mask_designer());
}

// Counts the paints of the widget it watches.
class Paints : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The busy bar keeps moving, but asks for a frame (a whole-window composition with
// the OpenGL views) at most every 200 ms; a value still shows at once.
TEST_F(ZentileAppTest, BusyBarAnimatesAtAFewFramesPerSecond)
{
    auto w = make_window(true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto *bar = w->findChild<QProgressBar *>(QStringLiteral("ProgressBar"));
    ASSERT_NE(bar, nullptr);
    w->app().services().set_progress(Services::kBusy);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 0);
    QTest::qWait(300);
    Paints paints;
    bar->installEventFilter(&paints);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(1000);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    EXPECT_GE(paints.count, 2);
    EXPECT_LE(paints.count, static_cast<int>(seconds * 1000 / 200) + 2) << paints.count << " in " << seconds;

    w->app().services().set_progress(40);
    const int before = paints.count;
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 1000));
    EXPECT_EQ(bar->value(), 40);
    w->app().services().set_progress(std::nullopt);
    EXPECT_FALSE(bar->isVisible());
}

// Counts the style changes delivered to the widgets it watches.
class StyleChanges : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// A tab change re-styles the tab bar alone: the tab widget keeps its sheet and no
// widget of the pages below is re-styled.
TEST_F(ZentileAppTest, TabChangesRestyleTheTabBarAlone)
{
    auto w = make_window(true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QString sheet = w->main_tabs()->styleSheet();
    StyleChanges changes;
    for (int i = 0; i < w->main_tabs()->count(); ++i)
        for (QWidget *child : w->main_tabs()->widget(i)->findChildren<QWidget *>())
            child->installEventFilter(&changes);
    for (const int tab : {TAB_MASK_DESIGNER, TAB_STAGING, TAB_STUDIO, TAB_PROJECT, TAB_MASK_DESIGNER}) {
        w->main_tabs()->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(w->main_tabs()->styleSheet(), sheet);
}

TEST_F(ZentileAppTest, FrameWidgetsStartAsTheWindowDefines)
{
    auto w = make_window(true);
    EXPECT_EQ(status_line(*w)->text(), QStringLiteral("Ready"));
    EXPECT_EQ(file_path_label(*w)->text(), QStringLiteral("No file loaded"));
    EXPECT_TRUE(file_path_label(*w)->isHidden());
    EXPECT_TRUE(progress_line(*w)->isHidden());
    EXPECT_TRUE(progress_line(*w)->sizePolicy().retainSizeWhenHidden());
    EXPECT_EQ(progress_line(*w)->height(), 30);
    EXPECT_FALSE(w->app().state().extractor());
    EXPECT_FALSE(w->app().state().colors());
    EXPECT_FALSE(w->app().state().roi().has_value());
    EXPECT_TRUE(w->app().state().products().empty());

    EXPECT_EQ(w->shader_studio()->btn_generate_masks()->text(), QStringLiteral("Generate Textures mask only"));
    EXPECT_FALSE(w->shader_studio()->btn_generate_masks()->isEnabled());

    ASSERT_EQ(w->mask_designer()->mask_splitter()->count(), 4);
    EXPECT_EQ(w->mask_designer()->mask_splitter()->widget(0), w->mask_designer()->source_pane());
    EXPECT_EQ(w->mask_designer()->mask_splitter()->widget(1), w->mask_designer()->workspace());
    EXPECT_EQ(w->mask_designer()->mask_splitter()->widget(2), w->mask_designer()->target_pane());
    EXPECT_EQ(w->mask_designer()->mask_splitter()->widget(3), w->mask_designer()->construction());
    EXPECT_EQ(w->mask_designer()->mask_splitter()->handleWidth(), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(w->mask_designer()->mask_splitter()->isCollapsible(i)) << i;
    EXPECT_EQ(w->mask_designer()->source_pane()->source_tabs()->count(), 2);
    EXPECT_EQ(w->mask_designer()->source_pane()->source_tabs()->widget(0),
              w->mask_designer()->source_pane()->element_tree());
    EXPECT_EQ(w->mask_designer()->source_pane()->source_tabs()->widget(1),
              w->mask_designer()->source_pane()->color_list());
    EXPECT_EQ(w->mask_designer()->source_pane()->source_tabs()->tabText(0), QStringLiteral("ELEMENTS"));
    EXPECT_EQ(w->mask_designer()->source_pane()->source_tabs()->tabText(1), QStringLiteral("INKS / COLORS"));
    EXPECT_EQ(w->mask_designer()->source_pane()->color_list()->selectionMode(),
              QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(w->mask_designer()->target_pane()->group_list()->isHeaderHidden());
    EXPECT_EQ(w->mask_designer()->target_pane()->group_list()->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(ZentileAppTest, FileMenuEntriesAndShortcuts)
{
    auto w = make_window(true);
    const QList<QAction *> top = w->menuBar()->actions();
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0]->text(), QStringLiteral("  📁  File  "));
    const QList<QAction *> entries = top[0]->menu()->actions();
    ASSERT_EQ(entries.size(), 6);
    struct Entry
    {
        const char *text; // empty: separator
        QKeySequence keys;
    };
    const Entry expected[] = {
        {"💾  Save Session", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"📂  Open Session…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"", {}},
        {"  🕐  Recent Sessions", {}},
        {"", {}},
        {"✕  Exit", QKeySequence(Qt::ALT | Qt::Key_F4)},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QString text = QString::fromUtf8(expected[i].text);
        EXPECT_EQ(entries[i]->isSeparator(), text.isEmpty());
        if (!text.isEmpty()) {
            EXPECT_EQ(entries[i]->text(), text);
        }
        EXPECT_EQ(entries[i]->shortcut(), expected[i].keys);
    }
    EXPECT_EQ(entries[3]->menu(), w->recent_menu());

    entries[5]->trigger();
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ZentileAppTest, FullscreenToggleLeavesOnlyTheCanvasPane)
{
    auto w = make_window(true);
    w->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    QTest::mouseClick(w->mask_designer()->workspace()->btn_fullscreen(), Qt::LeftButton);
    EXPECT_TRUE(w->mask_designer()->workspace()->btn_fullscreen()->isChecked());
    EXPECT_EQ(w->mask_designer()->workspace()->btn_fullscreen()->text(), QStringLiteral("🗗 Restaurer"));
    EXPECT_FALSE(w->mask_designer()->source_pane()->isVisible());
    EXPECT_TRUE(w->mask_designer()->workspace()->isVisible());
    EXPECT_FALSE(w->mask_designer()->target_pane()->isVisible());
    EXPECT_FALSE(w->mask_designer()->construction()->isVisible());
    EXPECT_TRUE(w->main_tabs()->isVisible());
    EXPECT_TRUE(status_line(*w)->isVisible());
    EXPECT_TRUE(prev_tab_button(*w)->isVisible());

    QTest::mouseClick(w->mask_designer()->workspace()->btn_fullscreen(), Qt::LeftButton);
    EXPECT_EQ(w->mask_designer()->workspace()->btn_fullscreen()->text(), QStringLiteral("⛶ Fullscreen"));
    for (QWidget *pane :
         std::initializer_list<QWidget *>{w->mask_designer()->source_pane(), w->mask_designer()->target_pane(),
                                          w->mask_designer()->construction()})
        EXPECT_TRUE(pane->isVisible());
}

TEST_F(ZentileAppTest, AdvancedBoxShowsTheSourceTabs)
{
    auto w = make_window(true);
    w->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
    EXPECT_FALSE(w->mask_designer()->source_pane()->advanced_box()->isChecked());
    EXPECT_EQ(w->mask_designer()->source_pane()->advanced_box()->title(), QStringLiteral("▸ ADVANCED"));
    EXPECT_FALSE(w->mask_designer()->source_pane()->source_tabs()->isVisible());

    w->mask_designer()->source_pane()->advanced_box()->setChecked(true);
    EXPECT_EQ(w->mask_designer()->source_pane()->advanced_box()->title(),
              QStringLiteral("▾ ADVANCED  (ELEMENTS / INKS)"));
    EXPECT_TRUE(w->mask_designer()->source_pane()->source_tabs()->isVisible());
    // the frame's large tab style stays on its own bar: both source tab texts fit
    QApplication::processEvents();
    QTabBar *source_bar = w->mask_designer()->source_pane()->source_tabs()->tabBar();
    for (int i = 0; i < source_bar->count(); ++i)
        EXPECT_LE(source_bar->fontMetrics().horizontalAdvance(source_bar->tabText(i)),
                  source_bar->tabRect(i).width())
            << source_bar->tabText(i).toStdString();

    w->mask_designer()->source_pane()->advanced_box()->setChecked(false);
    EXPECT_EQ(w->mask_designer()->source_pane()->advanced_box()->title(), QStringLiteral("▸ ADVANCED"));
    EXPECT_FALSE(w->mask_designer()->source_pane()->source_tabs()->isVisible());
}

TEST_F(ZentileAppTest, ArrowKeysMoveSelectedShapesWithOneUndoStep)
{
    auto w = make_window(true);
    w->main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);

    struct Case
    {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double dx;
        double dy;
    };
    const Case cases[] = {
        {"left", Qt::Key_Left, Qt::NoModifier, -0.002, 0},
        {"right", Qt::Key_Right, Qt::NoModifier, 0.002, 0},
        {"up is towards y = 0", Qt::Key_Up, Qt::NoModifier, 0, -0.002},
        {"down", Qt::Key_Down, Qt::NoModifier, 0, 0.002},
        {"shift+left", Qt::Key_Left, Qt::ShiftModifier, -0.01, 0},
        {"shift+right", Qt::Key_Right, Qt::ShiftModifier, 0.01, 0},
        {"shift+up", Qt::Key_Up, Qt::ShiftModifier, 0, -0.01},
        {"shift+down", Qt::Key_Down, Qt::ShiftModifier, 0, 0.01},
    };
    InteractiveLabel *canvas = w->mask_designer()->workspace()->preview_label();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto picked = std::make_shared<RectShape>(0.4, 0.5, 0.6, 0.7);
        auto other = std::make_shared<RectShape>(0.4, 0.5, 0.6, 0.7);
        picked->selected = true;
        canvas->shapes = {picked, other};
        const int depth = canvas->undo_depth();
        QSignalSpy changed(canvas, &InteractiveLabel::shapes_changed);

        press(w.get(), c.key, c.mods);

        EXPECT_EQ(canvas->undo_depth(), depth + 1);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_DOUBLE_EQ(picked->x0, 0.4 + c.dx);
        EXPECT_DOUBLE_EQ(picked->x1, 0.6 + c.dx);
        EXPECT_DOUBLE_EQ(picked->y0, 0.5 + c.dy);
        EXPECT_DOUBLE_EQ(picked->y1, 0.7 + c.dy);
        EXPECT_EQ(other->to_dict(), RectShape(0.4, 0.5, 0.6, 0.7).to_dict());
    }
}

TEST_F(ZentileAppTest, ArrowKeyWithoutSelectionDoesNothing)
{
    auto w = make_window(true);
    InteractiveLabel *canvas = w->mask_designer()->workspace()->preview_label();
    auto shape = std::make_shared<RectShape>(0.4, 0.5, 0.6, 0.7);
    canvas->shapes = {shape};
    QSignalSpy changed(canvas, &InteractiveLabel::shapes_changed);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
        press(w.get(), key);
        press(w.get(), key, Qt::ShiftModifier);
    }
    EXPECT_EQ(canvas->undo_depth(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(shape->to_dict(), RectShape(0.4, 0.5, 0.6, 0.7).to_dict());
}

// A shape whose move fails, as a broken shape record might.
class FailingShape : public RectShape
{
public:
    FailingShape() : RectShape(0.1, 0.1, 0.2, 0.2) {}
    void move(double, double) override { throw std::runtime_error("shape has no geometry"); }
};

TEST_F(ZentileAppTest, ShortcutFailureReachesTheStatusLineNotTheEventLoop)
{
    auto w = make_window(true);
    auto shape = std::make_shared<FailingShape>();
    shape->selected = true;
    w->mask_designer()->workspace()->preview_label()->shapes = {shape};
    std::vector<std::string> console;
    set_log_sink([&console](const std::string &line) { console.push_back(line); });
    press(w.get(), Qt::Key_Left);
    set_log_sink({});
    EXPECT_EQ(status_line(*w)->text(), QStringLiteral("Error: shape has no geometry"));
    EXPECT_EQ(console, std::vector<std::string>{"[UI] nudge: shape has no geometry"});
    EXPECT_TRUE(w->isVisible());
}

TEST_F(ZentileAppTest, CtrlZTakesBackANudge)
{
    auto w = make_window(true);
    InteractiveLabel *canvas = w->mask_designer()->workspace()->preview_label();
    auto shape = std::make_shared<RectShape>(0.4, 0.5, 0.6, 0.7);
    shape->selected = true;
    canvas->shapes = {shape};
    press(w.get(), Qt::Key_Right, Qt::ShiftModifier);
    press(w.get(), Qt::Key_Down);
    ASSERT_EQ(canvas->undo_depth(), 2);
    ASSERT_NE(canvas->shapes[0]->to_dict(), RectShape(0.4, 0.5, 0.6, 0.7).to_dict());

    press(w.get(), Qt::Key_Z, Qt::ControlModifier);
    press(w.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(canvas->shapes.size(), 1u);
    EXPECT_EQ(canvas->shapes[0]->to_dict(), RectShape(0.4, 0.5, 0.6, 0.7).to_dict());
    EXPECT_FALSE(canvas->shapes[0]->selected);
    EXPECT_EQ(canvas->undo_depth(), 0);
}

TEST_F(ZentileAppTest, CtrlZUndoesOnTheWorkspaceCanvas)
{
    auto w = make_window(true);
    w->mask_designer()->workspace()->preview_label()->push_undo();
    w->mask_designer()->workspace()->preview_label()->push_undo();
    w->mask_designer()->construction()->group_preview_label()->push_undo();
    press(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->mask_designer()->workspace()->preview_label()->undo_depth(), 1);
    EXPECT_EQ(w->mask_designer()->construction()->group_preview_label()->undo_depth(), 1);
}

TEST_F(PanesAlone, BackgroundSwatchesSetTheirOwnCanvas)
{
    auto page = show(std::make_unique<MaskDesignerPage>(state, services));
    struct Case
    {
        const char *tip;
        const char *color;
    };
    const Case cases[] = {{"Black Background", "#000"},
                          {"Dark Gray Background", "#333"},
                          {"Light Background (Checks)", "#CCC"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tip);
        for (auto [pane, canvas, other] :
             {std::tuple<QWidget *, InteractiveLabel *, InteractiveLabel *>{
                  page->workspace(), page->workspace()->preview_label(),
                  page->construction()->group_preview_label()},
              std::tuple<QWidget *, InteractiveLabel *, InteractiveLabel *>{
                  page->construction(), page->construction()->group_preview_label(),
                  page->workspace()->preview_label()}}) {
            other->set_bg(QStringLiteral("#222"));
            QPushButton *swatch = nullptr;
            for (QPushButton *b : pane->findChildren<QPushButton *>())
                if (b->toolTip() == QLatin1String(c.tip))
                    swatch = b;
            ASSERT_NE(swatch, nullptr);
            QTest::mouseClick(swatch, Qt::LeftButton);
            EXPECT_EQ(canvas->bg_color, QLatin1String(c.color));
            EXPECT_EQ(other->bg_color, QStringLiteral("#222"));
        }
    }
}

TEST_F(PanesAlone, RoiBarButtonsAndTooltips)
{
    auto page = show(std::make_unique<MaskDesignerPage>(state, services));
    struct Case
    {
        QPushButton *button;
        const char *text;
        bool checkable;
        const char *tip;
    };
    const Case cases[] = {
        {page->workspace()->btn_roi_mode(), "Define ROI", true,
         "Click here, then click and drag over the view to draw a green rectangle defining the "
         "crop area to export. Only the area inside will be generated."},
        {page->workspace()->btn_multi_roi(), "📦 Box Unwrap Mode", true,
         "Activate Box Unwrap mode to draw multiple magnetic ROIs for packaging faces."},
        {page->workspace()->btn_save_roi(), "Save ROI", false, "Save the current active ROI cropping area."},
        {page->workspace()->btn_load_roi(), "Load ROI", false, "Load a saved ROI cropping area."},
        {page->workspace()->btn_reset_roi(), "Reset ROI", false,
         "Clear the current active ROI cropping area to export the full page bounds."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.button->isCheckable(), c.checkable);
        EXPECT_EQ(c.button->toolTip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(c.button->parentWidget(), page->workspace());
    }
}

TEST_F(PanesAlone, StagingProjectionReachesItsViewer)
{
    auto staging = show(std::make_unique<StagingWidget>(state, services));
    Record params = Record::object();
    params["type"] = "Cylindrical";
    params["axis"] = "+Y";
    params["scale_u"] = 2.5;
    emit staging->projection_changed(params);
    EXPECT_EQ(staging->viewer()->last_projection_params, params);
}

TEST_F(ZentileAppTest, IconLoadedOnlyWhenTheFileExists)
{
    {
        auto w = make_window(true);
        EXPECT_TRUE(w->windowIcon().isNull());
    }
    const QString icon = root + QStringLiteral("/src/resources/icon.ico");
    QDir().mkpath(QFileInfo(icon).absolutePath());
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZENTILE_RESOURCES_DIR "/icon.ico"), icon));
    auto w = make_window(true);
    const QList<QSize> sizes = w->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
}

TEST_F(ZentileAppTest, LogDebugAppendsToDebugLogAtTheRoot)
{
    auto w = make_window(true);
    w->log_debug(QStringLiteral("first ⚡"));
    w->log_debug(QStringLiteral("second"));
    const QString text = QString::fromUtf8(test::read_file(root + QStringLiteral("/debug.log")));
    static const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?: first ⚡\n)"
                       R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{6})?: second\n$)"));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();
}

} // namespace
} // namespace zentile
