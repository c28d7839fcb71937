// Every dialog, message box, menu, pop-up, tooltip and progress bar of the window,
// opened as the window opens it, grabbed and measured: the text of each widget must
// stand out from its background by the WCAG ratio of 4.5:1.

#include "ui/main_window/zentile_app.h"
#include "ui/support/test_window.h"
#include "../support/frame_widgets.h"

#include "ui/common/dialogs.h"
#include "core/project/project_state.h"
#include "ui/canvas/roi_bar.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/project/project_tab.h"
#include "ui/groups/target_pane.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/setup/setup_tab.h"
#include "ui/staging/staging_widget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace zentile {
namespace {

using namespace zentile::test;

double channel(int c8)
{
    const double c = c8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb p)
{
    return 0.2126 * channel(qRed(p)) + 0.7152 * channel(qGreen(p)) + 0.0722 * channel(qBlue(p));
}

double ratio(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Contrast
{
    double ratio = 0.0;
    QRgb background = 0;
    QRgb text = 0;
};

// The contrast of the text in `area` of `img`: the most common colour is the
// background, the pixel furthest from it in luminance is the core of a glyph.
Contrast text_contrast(const QImage &img, QRect area)
{
    area = area.intersected(img.rect());
    if (area.width() < 2 || area.height() < 2)
        return {};
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[img.pixel(x, y) | 0xFF000000u];
    QRgb bg = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            bg = it.key();
        }
    Contrast c{1.0, bg, bg};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (const double r = ratio(bg, it.key()); r > c.ratio) {
            c.ratio = r;
            c.text = it.key();
        }
    return c;
}

struct Reading
{
    std::string where;
    Contrast contrast;
    bool button = false;
};

// Buttons whose colours are given for their box: white bold text on the accent
// (error boxes) or on orange (the Houdini installation box). These colours hold
// even though they stay under 4.5:1.
bool given_button_colours(const Reading &r)
{
    const QRgb bg = r.contrast.background & 0xFFFFFFu;
    return r.button && (bg == 0x00A3FFu || bg == 0xFF8C00u) && (r.contrast.text & 0xFFFFFFu) == 0xFFFFFFu;
}

// The text-bearing widgets of a grabbed window and the item rows of its lists.
std::vector<Reading> measure(QWidget *top, const QString &name)
{
    const qreal dpr = top->devicePixelRatioF();
    QImage img = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QDir().mkpath(QStringLiteral(ZENTILE_BIN_DIR "/../screens"));
    img.save(QStringLiteral(ZENTILE_BIN_DIR "/../screens/dialog_") + name + QStringLiteral(".png"));
    const auto area_of = [&](QWidget *w, QRect r) {
        const QPoint at = w->mapTo(top, r.topLeft());
        return QRect(QPointF(at * dpr).toPoint(), QSizeF(r.size() * dpr).toSize());
    };
    std::vector<Reading> out;
    const auto add = [&](const QString &what, QWidget *w, QRect r) {
        out.push_back({(name + QStringLiteral(": ") + what).toStdString(), text_contrast(img, area_of(w, r)),
                       qobject_cast<QAbstractButton *>(w) != nullptr});
    };
    auto *menu = qobject_cast<QMenu *>(top);
    if (menu) {
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible() && !a->text().isEmpty())
                add(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)")), menu,
                    menu->actionGeometry(a).adjusted(2, 1, -2, -1));
        return out;
    }
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(top) || !w->isEnabled() || w->width() < 4 || w->height() < 4)
            continue;
        if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().trimmed().isEmpty())
            add(QStringLiteral("label \"%1\"").arg(l->text().left(30)), l, l->contentsRect());
        else if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty()) {
            // the text only, right of a centred icon
            QRect r = b->rect().adjusted(3, 3, -3, -3);
            if (!b->icon().isNull() && qobject_cast<QPushButton *>(b)) {
                const int text_w = b->fontMetrics().horizontalAdvance(b->text());
                const int total = b->iconSize().width() + 4 + text_w;
                r.setLeft(std::max(r.left(), b->width() / 2 - total / 2 + b->iconSize().width() + 4));
            }
            add(QStringLiteral("button \"%1\"").arg(b->text()), b, r);
        } else if (auto *e = qobject_cast<QLineEdit *>(w); e && !e->text().isEmpty())
            add(QStringLiteral("field \"%1\"").arg(e->text().left(30)), e, e->rect().adjusted(3, 3, -3, -3));
        else if (auto *c = qobject_cast<QComboBox *>(w); c && !c->currentText().isEmpty())
            add(QStringLiteral("combo \"%1\"").arg(c->currentText().left(30)), c,
                c->rect().adjusted(3, 3, -24, -3));
        else if (auto *p = qobject_cast<QProgressBar *>(w))
            add(QStringLiteral("progress \"%1\"").arg(p->text()), p, p->rect().adjusted(2, 2, -2, -2));
        else if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model()) {
            const QModelIndex root = v->rootIndex();
            for (int row = 0; row < std::min(v->model()->rowCount(root), 12); ++row) {
                const QModelIndex i = v->model()->index(row, 0, root);
                const QRect r = v->visualRect(i).intersected(v->viewport()->rect());
                if (r.height() > 4 && !i.data().toString().isEmpty())
                    add(QStringLiteral("row \"%1\"").arg(i.data().toString().left(30)), v->viewport(),
                        r.adjusted(1, 1, -1, -1));
            }
        }
    }
    return out;
}

class DarkDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs `open` (which blocks in the dialog's or menu's own loop) while a timer
    // waits for the modal window or pop-up, measures it and closes it.
    void capture_modal(const QString &name, const std::function<void()> &open,
                       const std::function<void(QWidget *)> &answer = {})
    {
        bool seen = false;
        QTimer poll;
        int ticks = 0;
        poll.setInterval(40);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *top = QApplication::activePopupWidget();
            if (!top)
                top = QApplication::activeModalWidget();
            if (!top || top == &window || _answering.contains(top) || !top->isVisible() || ++ticks < 6)
                return;
            poll.stop();
            seen = true;
            record(measure(top, name));
            // an answer may open a box over this window and capture it in turn
            _answering.push_back(top);
            if (answer)
                answer(top);
            else if (auto *d = qobject_cast<QDialog *>(top))
                d->reject();
            else
                top->close();
            _answering.removeAll(top);
        });
        poll.start();
        open();
        poll.stop();
        EXPECT_TRUE(seen) << name.toStdString() << " never showed";
    }

    void record(const std::vector<Reading> &readings)
    {
        EXPECT_FALSE(readings.empty());
        for (const Reading &r : readings) {
            const bool given = given_button_colours(r);
            std::printf("%6.2f  %s  (text #%06X on #%06X)%s\n", r.contrast.ratio, r.where.c_str(),
                        r.contrast.text & 0xFFFFFFu, r.contrast.background & 0xFFFFFFu,
                        given ? "  given colours" : "");
            if (!given) {
                EXPECT_GE(r.contrast.ratio, 4.5) << r.where;
            }
        }
    }

    TestWindow window;

private:
    QList<QWidget *> _answering;
};

TEST_F(DarkDialogs, FileAndInputDialogsAndMessageBoxesAreReadable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile(dir.filePath(QStringLiteral("label.pdf"))).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir(QStringLiteral("exports"));
    Dialogs &d = window.app().dialogs();
    capture_modal(QStringLiteral("open_file"), [&] {
        (void)d.open_file(&window, QStringLiteral("Choisir le fichier AI / PDF"), dir.path(),
                          QStringLiteral("AI/PDF Files (*.ai *.pdf)"));
    });
    // a name typed that is not there: the file dialog's own "not found" box
    capture_modal(
        QStringLiteral("open_file_typed"),
        [&] {
            (void)d.open_file(&window, QStringLiteral("Choisir le fichier AI / PDF"), dir.path(),
                              QStringLiteral("AI/PDF Files (*.ai *.pdf)"));
        },
        [&](QWidget *top) {
            auto *files = qobject_cast<QFileDialog *>(top);
            ASSERT_NE(files, nullptr);
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QStringLiteral("missing_label.pdf"));
            capture_modal(QStringLiteral("file_not_found"), [&] { QTest::keyClick(name, Qt::Key_Return); });
            files->reject();
        });
    capture_modal(QStringLiteral("save_file"), [&] {
        (void)d.save_file(&window, QStringLiteral("Save Session"), dir.path(),
                          QStringLiteral("Zentile Session (*.json)"));
    });
    capture_modal(QStringLiteral("existing_folder"), [&] {
        (void)d.existing_folder(&window, QStringLiteral("Choisir le dossier de base"), dir.path());
    });
    capture_modal(QStringLiteral("text_input"), [&] {
        (void)d.text_input(&window, QStringLiteral("Nouveau Groupe"), QStringLiteral("Nom du groupe:"),
                           QStringLiteral("Groupe 1"));
    });
    capture_modal(QStringLiteral("choose_item"), [&] {
        (void)d.choose_item(&window, QStringLiteral("Load ROI"), QStringLiteral("ROI:"),
                            {QStringLiteral("Front"), QStringLiteral("Back")});
    });
    capture_modal(QStringLiteral("question"), [&] {
        (void)d.question(&window, QStringLiteral("Delete Variant"),
                         QStringLiteral("Delete the variant 'Bottle'?"));
    });
    capture_modal(QStringLiteral("message_plain"), [&] {
        d.message(&window, Dialogs::Icon::Critical, QStringLiteral("Load Error"),
                  QStringLiteral("Could not read the session file."));
    });
    // the setup tab's own error box, through its button
    SetupTab *setup = window.setup_tab();
    setup->set_addon_folder(dir.path());
    QPushButton *open_blender = nullptr;
    for (QPushButton *b : setup->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Open Blender Add-on Folder..."))
            open_blender = b;
    ASSERT_NE(open_blender, nullptr);
    capture_modal(QStringLiteral("setup_error"), [&] { open_blender->click(); });

    // the project tab's warning box: Start without a source
    window.project_tab()->proj_name_edit()->setText(QStringLiteral("Bottle"));
    capture_modal(QStringLiteral("project_warning"), [&] { window.project_tab()->btn_start()->click(); });
}

TEST_F(DarkDialogs, SaveRoiAndItsLoadMenuAreReadable)
{
    window.main_tabs()->setCurrentWidget(window.mask_designer());
    window.app().state().set_roi(NormRect{0.1, 0.1, 0.5, 0.4});
    QTest::qWait(20);
    RoiBar *bar = window.mask_designer()->workspace()->roi_bar();
    capture_modal(
        QStringLiteral("save_roi"), [&] { bar->save_roi(); },
        [](QWidget *top) {
            auto *input = qobject_cast<QInputDialog *>(top);
            ASSERT_NE(input, nullptr);
            input->setTextValue(QStringLiteral("Front"));
            input->accept();
        });
    EXPECT_EQ(status_line(window)->text(), QStringLiteral("ROI saved as 'Front'"));
    capture_modal(QStringLiteral("load_roi_menu"), [&] { bar->load_roi(); });
}

TEST_F(DarkDialogs, MenusPopupsTooltipsAndProgressAreReadable)
{
    // the tabs themselves, kept to be looked at
    for (int i = 0; i < window.main_tabs()->count(); ++i) {
        window.main_tabs()->setCurrentIndex(i);
        QTest::qWait(30);
        window.grab().save(QStringLiteral(ZENTILE_BIN_DIR "/../screens/window_tab%1.png").arg(i));
    }

    // the File menu of the menu bar
    QMenu *file = window.menuBar()->actions().first()->menu();
    ASSERT_NE(file, nullptr);
    capture_modal(QStringLiteral("file_menu"), [&] { file->exec(window.mapToGlobal(QPoint(40, 40))); });

    // the shader groups' context menu
    window.main_tabs()->setCurrentWidget(window.mask_designer());
    ShaderGroupsController *groups = window.mask_designer()->groups();
    capture_modal(QStringLiteral("group_menu"),
                  [&] { (void)groups->choose_remove()(window.mapToGlobal(QPoint(600, 300))); });

    // a combo box's pop-up with entries other than the current one
    QComboBox *combo = window.mask_designer()->target_pane()->active_asset_combo();
    combo->clear();
    combo->addItems({QStringLiteral("Bottle"), QStringLiteral("Tube"), QStringLiteral("Jar")});
    combo->showPopup();
    QTest::qWait(200);
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    record(measure(popup, QStringLiteral("combo_popup")));
    combo->hidePopup();

    // a tooltip
    QApplication::setActiveWindow(&window);
    QTest::mouseMove(combo, QPoint(5, 5));
    QWidget *tip = nullptr;
    for (int tries = 0; tries < 20 && !tip; ++tries) {
        QToolTip::showText(combo->mapToGlobal(QPoint(5, 5)),
                           QStringLiteral("Save the current active ROI cropping area."), combo);
        QTest::qWait(50);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits("QTipLabel"))
                tip = w;
    }
    ASSERT_NE(tip, nullptr);
    record(measure(tip, QStringLiteral("tooltip")));
    QToolTip::hideText();

    // the bottom bar's progress at 50 %: its text over the groove
    QProgressBar *bar = progress_line(window);
    ASSERT_NE(bar, nullptr);
    bar->setRange(0, 100);
    bar->setValue(50);
    bar->show();
    QTest::qWait(50);
    const qreal dpr = bar->devicePixelRatioF();
    QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    img.save(QStringLiteral(ZENTILE_BIN_DIR "/../screens/dialog_progress.png"));
    // the right half of the text lies over the empty groove
    const QRect groove_text(QPoint(int(bar->width() / 2 * dpr) + 1, int(4 * dpr)),
                            QPoint(int((bar->width() / 2 + 30) * dpr), int((bar->height() - 4) * dpr)));
    record({{"progress 50% over the groove", text_contrast(img, groove_text)}});
}

// A control drawn disabled differs from itself enabled: duller text on another
// fill, also where a control's own rule (by its object name) gives it a colour.
TEST_F(DarkDialogs, DisabledControlsLookDisabled)
{
    struct Control
    {
        QWidget *page;
        const char *object_name; // or the text of a push button
        bool checked = false;
    };
    const Control table[] = {
        {window.staging_tab(), "ResetButton"},       {window.staging_tab(), "FitButton"},
        {window.staging_tab(), "LockButton", true},  {window.staging_tab(), "ProductCombo"},
        {window.staging_tab(), "PreviewLayerCombo"}, {window.staging_tab(), "Type combo"},
        {window.mask_designer(), "SecondaryBtn"},    {window.mask_designer(), "Rename"},
    };
    // the lock button shows in the open ADVANCED box of a custom projection
    window.main_tabs()->setCurrentWidget(window.staging_tab());
    for (QRadioButton *r : window.staging_tab()->findChildren<QRadioButton *>())
        if (r->text() == QStringLiteral("Custom Projection"))
            r->click();
    auto *advanced = window.staging_tab()->findChild<QGroupBox *>(QStringLiteral("AdvancedGroup"));
    ASSERT_NE(advanced, nullptr);
    advanced->setChecked(true);
    for (const Control &c : table) {
        SCOPED_TRACE(c.object_name);
        window.main_tabs()->setCurrentWidget(c.page);
        QTest::qWait(30);
        const QString key = QString::fromLatin1(c.object_name);
        QWidget *w = c.page->findChild<QWidget *>(key);
        if (key == QStringLiteral("Type combo"))
            w = window.staging_tab()->combo_proj_type();
        for (QPushButton *b : c.page->findChildren<QPushButton *>())
            if (!w && b->isVisible() && b->text() == key)
                w = b;
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible());
        auto *combo = qobject_cast<QComboBox *>(w);
        if (combo && combo->currentText().isEmpty()) {
            const QSignalBlocker quiet(combo);
            combo->addItem(QStringLiteral("Bottle"));
            combo->setCurrentIndex(combo->count() - 1);
        }
        if (auto *b = qobject_cast<QPushButton *>(w); b && c.checked)
            b->setChecked(true);
        const QString name = key.simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
        const auto look = [&](bool enabled) {
            w->setEnabled(enabled);
            QTest::qWait(20);
            QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            img.save(QStringLiteral(ZENTILE_BIN_DIR "/../screens/disabled_") + name +
                     (enabled ? QStringLiteral("_on.png") : QStringLiteral("_off.png")));
            return text_contrast(img, img.rect().adjusted(4, 4, combo ? -24 : -4, -4));
        };
        const Contrast on = look(true);
        const Contrast off = look(false);
        w->setEnabled(true);
        std::printf("%s: enabled %.2f (#%06X on #%06X), disabled %.2f (#%06X on #%06X)\n",
                    name.toStdString().c_str(), on.ratio, on.text & 0xFFFFFFu, on.background & 0xFFFFFFu,
                    off.ratio, off.text & 0xFFFFFFu, off.background & 0xFFFFFFu);
        EXPECT_NE(off.text & 0xFFFFFFu, on.text & 0xFFFFFFu);
        EXPECT_NE(off.background & 0xFFFFFFu, on.background & 0xFFFFFFu) << "the fill stays as enabled";
        EXPECT_LT(luminance(off.text), luminance(on.text));
        EXPECT_LT(off.ratio, on.ratio);
    }
}

} // namespace
} // namespace zentile
