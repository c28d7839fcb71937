// The workspace canvas as a user meets it: a real document's preview, real mouse
// and key events, the ROI bar's buttons and the shape toolbar.

#include "../../support/test_support.h"
#include "../support/scripted_dialogs.h"
#include "core/pdf/pdf_document.h"
#include "core/project/project_state.h"
#include "ui/canvas/arrow_keys_to_focused_input.h"
#include "ui/canvas/canvas_document.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/roi_bar.h"
#include "ui/canvas/shape_commands.h"
#include "ui/mask_shapes/shape_toolbar.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace zentile::test {
namespace {

// A window holding the shape toolbar, the canvas, a tree and the ROI bar, with the
// main window's Ctrl+Z and arrow shortcuts.
class CanvasWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test_output_dir();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto *layout = new QVBoxLayout(window.get());
        toolbar = new ShapeToolbar(window.get());
        layout->addWidget(toolbar);
        canvas = new InteractiveLabel(state, window.get());
        layout->addWidget(canvas, 1);
        tree = new QTreeWidget(window.get());
        for (int i = 0; i < 3; ++i)
            new QTreeWidgetItem(tree, QStringList(QStringLiteral("row %1").arg(i)));
        tree->setFixedHeight(80);
        layout->addWidget(tree);
        auto *bar = new QHBoxLayout;
        for (QPushButton **b :
             {&buttons.roi_mode, &buttons.multi_roi, &buttons.save, &buttons.load, &buttons.reset}) {
            *b = new QPushButton(QStringLiteral("b"), window.get());
            bar->addWidget(*b);
        }
        buttons.roi_mode->setCheckable(true);
        buttons.multi_roi->setCheckable(true);
        layout->addLayout(bar);
        roi_bar = std::make_unique<RoiBar>(state, services, *canvas, buttons);
        commands = std::make_unique<ShapeCommands>(*toolbar, *canvas, services);
        follow_document(state, *canvas);
        auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), window.get());
        QObject::connect(undo, &QShortcut::activated, canvas, [this] { canvas->undo(); });
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            auto *sc = new QShortcut(QKeySequence(k), window.get());
            QObject::connect(sc, &QShortcut::activated, window.get(), [this] { ++nudges; });
        }
        qApp->installEventFilter(&arrows);
        window->show();
        // other test processes share the display and may hold the focus: the window
        // is made the active one for the toolkit directly
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override { qApp->removeEventFilter(&arrows); }

    // Loads a real document's 150 dpi preview as the window's load does.
    bool load_fixture(const QString &path)
    {
        const auto doc = PdfDocument::open_file(path);
        const QString png = dir + QStringLiteral("/base_preview.png");
        if (!render_page(*doc, 150.0, true).save(png))
            return false;
        state.set_base_preview_path(png);
        state.set_document(nullptr, nullptr, path);
        emit state.document_loaded();
        // the whole page in view, clear of the rulers
        canvas->fit_zoom();
        canvas->wheel(QPointF(canvas->width() / 2.0, canvas->height() / 2.0), -120);
        return canvas->has_image();
    }
    QPoint at(double nx, double ny) const
    {
        const QRectF f = canvas->_get_final_rect();
        return QPoint(int(f.x() + nx * f.width() + 0.5), int(f.y() + ny * f.height() + 0.5));
    }
    void drag(QPointF a, QPointF b, int moves = 5, Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(canvas, Qt::LeftButton, mods, at(a.x(), a.y()));
        for (int i = 1; i <= moves; ++i) {
            const QPointF p = a + (b - a) * (double(i) / moves);
            QMouseEvent move(QEvent::MouseMove, QPointF(at(p.x(), p.y())),
                             canvas->mapToGlobal(QPointF(at(p.x(), p.y()))), Qt::NoButton, Qt::LeftButton,
                             mods);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, mods, at(b.x(), b.y()));
    }

    QString dir;
    ProjectState state;
    FakeServices services;
    std::unique_ptr<QWidget> window;
    ShapeToolbar *toolbar = nullptr;
    InteractiveLabel *canvas = nullptr;
    QTreeWidget *tree = nullptr;
    RoiBarButtons buttons;
    std::unique_ptr<RoiBar> roi_bar;
    std::unique_ptr<ShapeCommands> commands;
    ArrowKeysToFocusedInput arrows;
    int nudges = 0;
};

// Lengths of the runs of label ink along a ruler strip, runs split by three clear
// pixels; `at(i, j)` reads pixel j across the strip at position i along it.
template <class At>
std::vector<int> ink_runs(int length, int across_from, int across_to, At at)
{
    std::vector<int> runs;
    int start = -1, clear = 0;
    for (int i = 0; i < length; ++i) {
        bool ink = false;
        for (int j = across_from; j <= across_to; ++j)
            ink = ink || qGray(at(i, j)) > 0x40;
        if (ink) {
            if (start < 0)
                start = i;
            clear = 0;
        } else if (start >= 0 && ++clear >= 3) {
            runs.push_back(i - clear + 1 - start);
            start = -1;
        }
    }
    if (start >= 0)
        runs.push_back(length - clear - start);
    return runs;
}

// True when every pixel of the rect is a grey (the rulers' own colours and their text).
bool only_greys(const QImage &img, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - c.green()) > 8 || std::abs(c.green() - c.blue()) > 8)
                return false;
        }
    return true;
}

TEST_F(CanvasWindowTest, RulerLabelsNeverRunTogetherAndCaptionsStayOffTheRulers)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ASSERT_TRUE(load_fixture(pdf));
    const int widest = canvas->fontMetrics().horizontalAdvance(QStringLiteral("-100000"));
    for (int turns : {0, 6, 12, 40}) {
        for (int k = 0; k < turns; ++k)
            canvas->wheel(QPointF(canvas->width() / 2.0, canvas->height() / 2.0), -120);
        QTest::qWait(10);
        const QImage img = canvas->grab().toImage();
        img.save(QStringLiteral("%1/rulers_%2.png").arg(dir).arg(turns));
        // the top strip from x 21, text rows 2..13; the left strip from y 21, columns 1..12
        const auto top = ink_runs(img.width() - 21, 2, 13, [&](int i, int j) { return img.pixel(21 + i, j); });
        const auto left = ink_runs(img.height() - 21, 1, 12,
                                   [&](int i, int j) { return img.pixel(j, 21 + i); });
        EXPECT_FALSE(top.empty()) << turns;
        for (int run : top)
            EXPECT_LE(run, widest) << "top ruler labels run together after " << turns << " wheel turns";
        for (int run : left)
            EXPECT_LE(run, widest) << "left ruler labels run together after " << turns << " wheel turns";
    }

    // A narrow canvas in ROI mode and then with the rectangle tool: nothing coloured in
    // the ruler strips but the frame, which the rulers' inner edge leaves outside.
    window->resize(420, 600);
    QTest::qWait(30);
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);
    QTest::qWait(10);
    QImage img = canvas->grab().toImage();
    img.save(dir + QStringLiteral("/roi_captions.png"));
    EXPECT_TRUE(only_greys(img, QRect(24, 4, img.width() - 28, 14))) << "ROI banner over the top ruler";
    EXPECT_TRUE(only_greys(img, QRect(4, 24, 14, img.height() - 28))) << "ROI banner over the left ruler";
    // the banner's text stays inside the canvas: no text pixel in the outer columns
    const QRect band(0, 22, img.width(), 40);
    EXPECT_TRUE(only_greys(img, QRect(band.left() + 4, band.top(), 16, band.height())));
    EXPECT_TRUE(only_greys(img, QRect(band.right() - 4, band.top(), 1, band.height())));
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);

    QTest::mouseClick(toolbar->btn_rect(), Qt::LeftButton);
    QTest::qWait(10);
    img = canvas->grab().toImage();
    img.save(dir + QStringLiteral("/drawing_caption.png"));
    // (the cursor badge sits 15 pixels off the last mouse position, the corner here)
    EXPECT_TRUE(only_greys(img, QRect(32, 4, img.width() - 36, 14))) << "tool caption over the top ruler";
    QTest::mouseClick(toolbar->btn_select(), Qt::LeftButton);
}

TEST_F(CanvasWindowTest, LoadedDocumentIsShownAndClearsUndo)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    canvas->push_undo();
    canvas->push_undo();
    ASSERT_TRUE(load_fixture(pdf));
    EXPECT_EQ(canvas->undo_depth(), 0);
    const QImage shot = canvas->grab().toImage();
    shot.save(dir + QStringLiteral("/canvas.png"));
    // the page shows: many colours inside the image, the background outside it
    const QRect d = canvas->view().display_rect().intersected(canvas->rect());
    QSet<QRgb> colours;
    for (int y = d.top() + 25; y < d.bottom(); y += 7)
        for (int x = d.left() + 25; x < d.right(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    // Ctrl+Z after the load restores nothing of the earlier work
    canvas->shapes.push_back(std::make_shared<RectShape>(0.1, 0.1, 0.2, 0.2));
    canvas->push_undo();
    canvas->shapes.clear();
    emit state.document_loaded();
    canvas->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas->shapes.empty());
}

TEST_F(CanvasWindowTest, MarqueeEmitsTheNormalisedBoxAndClickPicks)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ASSERT_TRUE(load_fixture(pdf));
    QSignalSpy marquee(canvas, &InteractiveLabel::selection_rect_changed);
    QSignalSpy clicked(canvas, &InteractiveLabel::clicked_at);
    drag({0.6, 0.7}, {0.2, 0.3});
    ASSERT_EQ(marquee.count(), 1);
    const QList<QVariant> box = marquee.takeFirst();
    // within one widget pixel
    const double px = 1.0 / canvas->_get_final_rect().width();
    const double py = 1.0 / canvas->_get_final_rect().height();
    EXPECT_NEAR(box[0].toDouble(), 0.2, px);
    EXPECT_NEAR(box[1].toDouble(), 0.3, py);
    EXPECT_NEAR(box[2].toDouble(), 0.6, px);
    EXPECT_NEAR(box[3].toDouble(), 0.7, py);
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::ControlModifier, at(0.5, 0.5));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_NEAR(clicked[0][0].toDouble(), 0.5, px);
    EXPECT_TRUE(clicked[0][2].toBool());
}

TEST_F(CanvasWindowTest, RoiDrawnNudgedSavedLoadedAndReset)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ASSERT_TRUE(load_fixture(pdf));
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);
    EXPECT_TRUE(canvas->mode_roi);
    drag({0.2, 0.2}, {0.6, 0.7});
    ASSERT_TRUE(state.roi());
    const NormRect drawn = *state.roi();
    EXPECT_EQ(services.status(), QStringLiteral("ROI Updated (Global)"));

    // the arrows reach the canvas although the window has arrow shortcuts
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(nudges, 0);
    EXPECT_NEAR(state.roi()->x, drawn.x + 1.0 / canvas->image_size.width(), 1e-12);
    EXPECT_NEAR(state.roi()->y, drawn.y + 10.0 / canvas->image_size.height(), 1e-12);
    // ... and stay with a focused list; out of ROI mode they are the window's
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    EXPECT_EQ(nudges, 0);
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);
    EXPECT_FALSE(canvas->mode_roi);
    canvas->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(nudges, 1);

    // named ROIs
    const NormRect nudged = *state.roi();
    services.scripted.texts.push_back(QStringLiteral("front"));
    QTest::mouseClick(buttons.save, Qt::LeftButton);
    EXPECT_EQ(services.status(), QStringLiteral("ROI saved as 'front'"));
    QTest::mouseClick(buttons.reset, Qt::LeftButton);
    EXPECT_FALSE(state.roi());
    EXPECT_FALSE(canvas->roi_rect());
    EXPECT_EQ(services.status(), QStringLiteral("ROI Reset. Export will use full page."));
    // "front" chosen in the pop-up menu that opens under the button
    bool menu_seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menu_seen)
            return;
        menu_seen = true;
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    QTest::mouseClick(buttons.load, Qt::LeftButton);
    poll.stop();
    EXPECT_TRUE(menu_seen);
    ASSERT_TRUE(state.roi());
    EXPECT_DOUBLE_EQ(state.roi()->x, nudged.x);
    ASSERT_TRUE(canvas->roi_rect());
    EXPECT_DOUBLE_EQ(canvas->roi_rect()->y(), nudged.y);
    EXPECT_TRUE(buttons.roi_mode->isChecked());
    EXPECT_TRUE(canvas->mode_roi);
}

TEST_F(CanvasWindowTest, RoiDragRefreshesThePreviewABoundedNumberOfTimes)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ASSERT_TRUE(load_fixture(pdf));
    state.load_shader_groups(Json::array({Json::object({{"name", "Front"}})}));
    QTreeWidget group_tree;
    auto *front = new QTreeWidgetItem(&group_tree, {QStringLiteral("Front")});
    roi_bar->set_group_tree(&group_tree);
    front->setSelected(true);
    QSignalSpy refresh(roi_bar.get(), &RoiBar::group_preview_requested);
    QTest::mouseClick(buttons.roi_mode, Qt::LeftButton);
    drag({0.2, 0.2}, {0.4, 0.4});
    QTest::qWait(2 * kPreviewRefreshCoalesceMs + 50);
    refresh.clear();
    int roi_signals = 0;
    QObject::connect(canvas, &InteractiveLabel::roi_changed, [&] { ++roi_signals; });
    drag({0.3, 0.3}, {0.5, 0.45}, 200);
    QTest::qWait(2 * kPreviewRefreshCoalesceMs + 50);
    EXPECT_EQ(roi_signals, 200);
    EXPECT_GE(refresh.count(), 1);
    EXPECT_LE(refresh.count(), 10);
    // the group keeps the final ROI
    const Json &group = state.shader_groups()[0];
    ASSERT_TRUE(group.contains("roi_rect"));
    EXPECT_DOUBLE_EQ(group["roi_rect"][0].get<double>(), canvas->roi_rect()->x());
}

TEST_F(CanvasWindowTest, ShapesDrawnMovedResizedFeatheredAndUndone)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ASSERT_TRUE(load_fixture(pdf));
    canvas->setFocus();
    QTest::mouseClick(toolbar->btn_rect(), Qt::LeftButton);
    EXPECT_EQ(services.status(), QStringLiteral("Shape tool: Draw a rectangle mask"));
    drag({0.1, 0.1}, {0.3, 0.3});
    QTest::mouseClick(toolbar->btn_ellipse(), Qt::LeftButton);
    drag({0.5, 0.1}, {0.7, 0.3});
    QTest::mouseClick(toolbar->btn_polygon(), Qt::LeftButton);
    for (const QPointF &p : {QPointF(0.1, 0.6), QPointF(0.3, 0.6), QPointF(0.2, 0.8), QPointF(0.1, 0.6)})
        QTest::mouseClick(canvas, Qt::LeftButton, {}, at(p.x(), p.y()));
    ASSERT_EQ(canvas->shapes.size(), 3u) << services.statuses.join(QLatin1Char('|')).toStdString();
    auto *poly = dynamic_cast<PolygonShape *>(canvas->shapes[2].get());
    ASSERT_NE(poly, nullptr);
    EXPECT_TRUE(poly->closed);

    // select the rectangle, move it, resize it by its bottom-right handle
    QTest::mouseClick(toolbar->btn_select(), Qt::LeftButton);
    drag({0.2, 0.2}, {0.25, 0.2});
    auto *rect = dynamic_cast<RectShape *>(canvas->shapes[0].get());
    ASSERT_NE(rect, nullptr);
    EXPECT_NEAR(rect->x0, 0.15, 0.003);
    drag({rect->x1, rect->y1}, {0.45, 0.4});
    EXPECT_NEAR(rect->x1, 0.45, 0.003);
    EXPECT_NEAR(rect->y1, 0.4, 0.003);
    // feather it through the spin box
    EXPECT_TRUE(toolbar->fading_spinbox()->isEnabled());
    toolbar->fading_spinbox()->setFocus();
    toolbar->fading_spinbox()->selectAll();
    QTest::keyClicks(toolbar->fading_spinbox(), QStringLiteral("12.3"));
    QTest::keyClick(toolbar->fading_spinbox(), Qt::Key_Enter);
    EXPECT_NEAR(rect->fading, 0.123, 1e-9);
    EXPECT_EQ(toolbar->fading_slider()->value(), 12);

    // a subtract ellipse (Ctrl at the press) over the rectangle
    QTest::mouseClick(toolbar->btn_ellipse(), Qt::LeftButton);
    drag({0.2, 0.2}, {0.3, 0.3}, 5, Qt::ControlModifier);
    ASSERT_EQ(canvas->shapes.size(), 4u);
    EXPECT_EQ(canvas->shapes[3]->blend_mode, QStringLiteral("subtract"));
    canvas->grab().save(dir + QStringLiteral("/shapes.png"));

    // Ctrl+Z back to the empty canvas
    canvas->setFocus();
    for (int i = 0; i < 40 && !canvas->shapes.empty(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas->shapes.empty());
}

} // namespace
} // namespace zentile::test
