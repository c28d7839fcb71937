#include "ui/common/tab_warmup.h"

#include "ui/main_window/frame_rules.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/support/test_window.h"
#include "ui/viewer/shader_studio_viewer_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include "../../support/test_support.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace zentile {
namespace {

// Clears to one colour; counts its initializeGL and paintGL calls.
class SolidView : public QOpenGLWidget, protected QOpenGLFunctions
{
public:
    SolidView(QColor colour, QWidget *parent) : QOpenGLWidget(parent), _colour(colour) {}
    int inits = 0;
    int paints = 0;

protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        ++inits;
    }
    void paintGL() override
    {
        ++paints;
        glClearColor(float(_colour.redF()), float(_colour.greenF()), float(_colour.blueF()), 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

private:
    QColor _colour;
};

// Two pages, each with one view; the first page shows at the start.
struct TwoPages
{
    QWidget window;
    QStackedWidget *stack = nullptr;
    SolidView *shown = nullptr;
    SolidView *hidden = nullptr;
    QWidget *second = nullptr;

    explicit TwoPages(bool gl_on_first_page)
    {
        auto *layout = new QVBoxLayout(&window);
        stack = new QStackedWidget(&window);
        layout->addWidget(stack);
        auto *first = new QWidget;
        auto *first_layout = new QVBoxLayout(first);
        if (gl_on_first_page) {
            shown = new SolidView(Qt::red, first);
            first_layout->addWidget(shown);
        }
        second = new QWidget;
        auto *second_layout = new QVBoxLayout(second);
        hidden = new SolidView(QColor(0, 200, 0), second);
        hidden->resize(120, 80);
        second_layout->addWidget(hidden);
        stack->addWidget(first);
        stack->addWidget(second);
        window.resize(400, 300);
        // In the screen's far corner: the on-screen checks read the screen's pixels, and
        // windows of tests running beside this one open at its top left.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window.move(screen.right() - 400 - 8, screen.bottom() - 300 - 8);
        window.show();
    }
};

// The colour the screen shows at the middle of a widget (the window system's pixels).
QColor on_screen(QWidget *w)
{
    QScreen *screen = w->screen();
    const QPoint middle = w->mapToGlobal(w->rect().center());
    return screen->grabWindow(0, middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0);
}

TEST(TabWarmup, AHiddenViewGetsItsContextAndFrameAheadAndItsFramesReachTheScreen)
{
    TwoPages pages(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.shown->isValid(); }, 5000));
    EXPECT_TRUE(window_composes_with_opengl(pages.window));

    ASSERT_TRUE(warm_up_hidden_view(*pages.hidden));
    EXPECT_TRUE(pages.hidden->isValid());
    EXPECT_FALSE(pages.hidden->isVisible());
    EXPECT_EQ(pages.hidden->inits, 1);
    EXPECT_EQ(pages.hidden->paints, 1);
    EXPECT_TRUE(QOpenGLContext::areSharing(pages.hidden->context(), pages.shown->context()));
    EXPECT_FALSE(warm_up_hidden_view(*pages.hidden)); // once

    pages.stack->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return on_screen(pages.hidden) == QColor(0, 200, 0); }, 5000))
        << qPrintable(on_screen(pages.hidden).name());
    EXPECT_EQ(pages.hidden->inits, 1); // the first showing only drew
}

TEST(TabWarmup, NothingIsMadeWhileTheWindowShowsNoView)
{
    TwoPages pages(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages.window));
    EXPECT_FALSE(window_composes_with_opengl(pages.window));
    EXPECT_FALSE(warm_up_hidden_view(*pages.hidden));
    EXPECT_FALSE(pages.hidden->isValid());
    EXPECT_EQ(pages.hidden->inits, 0);

    // shown the ordinary way, it still reaches the screen
    pages.stack->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return on_screen(pages.hidden) == QColor(0, 200, 0); }, 5000))
        << qPrintable(on_screen(pages.hidden).name());
}

// A viewer given its context ahead takes its maps only once shown, as one without a
// context: the staging viewer keeps the label's path for its first paint, the
// studio viewer keeps no map.
TEST(TabWarmup, ViewersMadeAheadTakeTheirMapsOnceShown)
{
    TwoPages pages(true);
    auto *layout = pages.second->layout();
    auto *staging = new USDViewerWidget(pages.second);
    auto *studio = new ShaderStudioViewerWidget(pages.second);
    layout->addWidget(staging);
    layout->addWidget(studio);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pages.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pages.shown->isValid(); }, 5000));
    ASSERT_TRUE(warm_up_hidden_view(*staging));
    ASSERT_TRUE(warm_up_hidden_view(*studio));

    const QString dir = test::test_output_dir();
    QImage red(32, 32, QImage::Format_RGB888);
    red.fill(QColor(220, 20, 20));
    const QString label = dir + QStringLiteral("/label.png");
    ASSERT_TRUE(red.save(label, "PNG"));
    staging->update_texture(label);
    EXPECT_FALSE(staging->texture_id().has_value());
    EXPECT_EQ(staging->current_texture_path(), label);
    studio->update_texture(label);
    studio->set_metallic_texture(label);
    EXPECT_EQ(studio->maps_waiting(), 0);

    pages.stack->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return staging->texture_id().has_value(); }, 5000));
    studio->update_texture(label);
    EXPECT_EQ(studio->maps_waiting(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return studio->maps_waiting() == 0; }, 5000));
}

TEST(TabWarmup, TheWindowMakesTheHiddenTabsViewsAheadAndTheyShowTheirModel)
{
    const QString root = test::test_output_dir();
    qputenv("ZENTILE_ROOT", QFile::encodeName(root));
    test::write_file(root + QStringLiteral("/config/dcc_paths.json"),
                     R"({"blender": "", "c4d": "", "houdini": ""})");
    {
        test::TestWindow w;
        w.resize(1400, 850);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.main_tabs()->setCurrentIndex(TAB_MASK_DESIGNER);
        USDViewerWidget *staging = w.staging_tab()->viewer();
        auto *studio = w.shader_studio()->findChild<QOpenGLWidget *>();
        ASSERT_NE(studio, nullptr);
        (void)QTest::qWaitFor([&] { return staging->isValid() && studio->isValid(); }, 3000);
        ASSERT_TRUE(staging->isValid() && studio->isValid());
        EXPECT_FALSE(staging->isVisible());
        EXPECT_FALSE(studio->isVisible());
        // laid out ahead at the shown page's place: the showing resizes nothing
        EXPECT_EQ(w.staging_tab()->geometry(), w.mask_designer()->geometry());
        EXPECT_EQ(w.shader_studio()->geometry(), w.mask_designer()->geometry());
        const QSize laid_out = staging->size();
        EXPECT_GT(laid_out.width(), 200);
        EXPECT_GT(laid_out.height(), 200);

        // the staging view's default cube on screen, grey on the dark background
        w.main_tabs()->setCurrentIndex(TAB_STAGING);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QColor c = on_screen(staging);
                return c.red() > 60 && std::abs(c.red() - c.blue()) < 20;
            },
            5000))
            << qPrintable(on_screen(staging).name());
        EXPECT_EQ(staging->size(), laid_out);
    }
    qunsetenv("ZENTILE_ROOT");
}

} // namespace
} // namespace zentile
