#include "project_window_fixture.h"
#include "../support/frame_widgets.h"

#include "core/project/product_record.h"
#include "core/project/session_file.h"
#include "core/util/json_writer.h"
#include "ui/canvas/interactive_label.h"
#include "ui/main_window/frame_rules.h"
#include "ui/mask_designer/tab_handoff.h"
#include "ui/project/session_controller.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_export_host.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QMenu>
#include <QTabBar>
#include <QTreeWidget>

namespace zentile::test {
namespace {

class SessionTest : public ProjectWindowTest
{
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        qputenv("APPDATA", QFile::encodeName(dir + QStringLiteral("/appdata")));
    }
    void TearDown() override
    {
        ProjectWindowTest::TearDown();
        qunsetenv("APPDATA");
    }
    // A loaded project with two products, the second holding a group and an ROI.
    void make_project(const QString &pdf)
    {
        set_up_project(QStringLiteral("Café"), pdf, make_obj(QStringLiteral("a.obj")), QStringLiteral("A"));
        add_product(make_obj(QStringLiteral("b.obj")), QStringLiteral("B 🍾"));
        click(tab->btn_start());
        ASSERT_TRUE(wait_load_end());
        Record &b = *window->app().state().products()[1];
        b["roi"] = Json::array({0.1, 0.2, 0.3, 0.4});
        b["shader_groups"] = gold();
        b["projection_params"] = Json{{"type", "Cylindrical"}, {"axis", "+Y"}, {"scale_u", 2.0}};
    }
    // The three product selectors: the mask designer's, the staging tab's, the studio's.
    std::vector<QComboBox *> selectors()
    {
        return {window->mask_designer()->target_pane()->active_asset_combo(),
                window->staging_tab()->active_asset_combo(), window->shader_studio()->active_asset_combo()};
    }
    void expect_active_everywhere(int index)
    {
        EXPECT_EQ(window->app().state().active_index(), index);
        for (QComboBox *c : selectors())
            EXPECT_EQ(c->currentIndex(), index) << c->itemText(0).toStdString();
        EXPECT_EQ(window->staging_tab()->current_asset_index(), index);
        EXPECT_EQ(window->shader_studio()->current_asset_index(), index);
    }
    // Chooses product `index` in a selector with the keyboard, as a user would.
    void choose(QComboBox *combo, int index)
    {
        combo->setFocus();
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
    }
    void click_tab(QWidget *page)
    {
        QTabBar *bar = window->main_tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(window->main_tabs()->indexOf(page)).center());
    }
    // Saves a session with product B (index 1) active; `edit` changes the file's object.
    QString save_with_b_active(const QString &name, const std::function<void(Json &)> &edit = {})
    {
        choose(window->mask_designer()->target_pane()->active_asset_combo(), 1);
        EXPECT_EQ(window->app().state().active_index(), 1);
        const QString path = dir + QLatin1Char('/') + name;
        dialogs->files.push_back(path);
        window->save_session();
        if (edit) {
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            Json j = Json::parse(f.readAll().toStdString());
            f.close();
            edit(j);
            write_file(path, QByteArray::fromStdString(j.dump(2)));
        }
        return path;
    }
    void second_product_active(bool source_present);
    static Json gold()
    {
        return Json::array({Json{{"name", "Gold"},
                                 {"layers", Json::array({Json{{"id", "Fill (1.00,0.00,0.00)"},
                                                              {"name", "Fill (1.00,0.00,0.00)"},
                                                              {"type", "Color"}}})}}});
    }
    QAction *recent_entry(const QString &name)
    {
        window->_build_recent_menu();
        for (QAction *a : window->recent_menu()->actions())
            if (a->text() == QStringLiteral("  ") + name)
                return a;
        return nullptr;
    }
};

TEST_F(SessionTest, SavedSessionOpensInANewWindowWithEveryRecord)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    make_project(pdf);
    const QString path = dir + QStringLiteral("/work.ztsession");
    dialogs->files.push_back(path);
    window->save_session();
    // the save stored the active product's edit state first
    const Json saved_products = stored_form(window->app().state().products());
    EXPECT_TRUE(window->app().state().products()[0]->contains("shader_groups"));
    EXPECT_EQ(status_line(*window)->text(), QStringLiteral("✅ Session saved → work.ztsession"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zentile v1.6.2 — work.ztsession"));

    // A new window opens it from the recent list.
    window.reset();
    open_window();
    QAction *entry = recent_entry(QStringLiteral("work.ztsession"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(window->main_tabs()->currentIndex(), TAB_PROJECT);
    EXPECT_EQ(tab->proj_name_edit()->text(), QStringLiteral("Café"));
    ASSERT_EQ(window->app().state().products().size(), 2u);
    EXPECT_EQ(stored_form(window->app().state().products()), saved_products);
    EXPECT_EQ(tab->asset_list_widget()->count(), 2);
    EXPECT_EQ(window->app().state().source_path(), pdf);
    EXPECT_TRUE(window->app().state().colors()) << "the source loaded again";
}

TEST_F(SessionTest, MissingSourceWarnsAndStartReportsIt)
{
    const QString pdf = make_pdf(QStringLiteral("moved.pdf"));
    make_project(pdf);
    const QString path = dir + QStringLiteral("/moved.ztsession");
    dialogs->files.push_back(path);
    window->save_session();
    ASSERT_TRUE(QFile::remove(pdf));

    window->app().sessions()->_load_session_from_path(path);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.back().startsWith(QStringLiteral("Source File Missing | ")));
    // no success text after the failure: the status names the session, the source and why
    EXPECT_EQ(status_line(*window)->text(),
              QStringLiteral(
                  "⚠️ Session loaded without its source: moved.ztsession — moved.pdf not found"));
    EXPECT_EQ(window->shader_studio()->active_asset_combo()->count(), 2) << "the studio shows the products";
    dialogs->messages.clear();
    click(tab->btn_start());
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.back().startsWith(QStringLiteral("Missing AI / PDF File")));
}

TEST_F(SessionTest, BadSessionsChangeNothing)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    make_project(pdf);
    const Json before = stored_form(window->app().state().products());
    const QString title = window->windowTitle();
    const QString name = tab->proj_name_edit()->text();
    struct Case
    {
        const char *name;
        QByteArray content;
        const char *says = "";
    };
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    QByteArray dense = R"({"project_name": "Other", "assets": [{"id": "A", "x": [0)";
    for (int i = 0; i < 10'000'000; ++i)
        dense += ",0";
    dense += "]}]}";
    const std::vector<Case> cases = {
        {"empty", ""},
        {"truncated", R"({"project_name": "Other", "assets": [)"},
        {"wrong types", R"({"project_name": "Other", "assets": "none"})"},
        {"huge text", "{\"project_name\": \"" + QByteArray(50 * 1024 * 1024, 'x') + "\"}"},
        {"an array nested 100,000 deep",
         R"({"project_name": "Other", "assets": [{"id": "A", "deep": )" + deep + "}]}",
         "nests deeper than 256 levels"},
        {"global ROI off the page", R"({"project_name": "Other", "global_roi": [0.5, 0.5, 100, 100]})",
         "global_roi must be four numbers"},
        {"global ROI past the largest number",
         R"({"project_name": "Other", "global_roi": [0.1, 0.1, 1e400, 0.5]})", "number overflow"},
        {"product ROI past the edge",
         R"({"project_name": "Other", "assets": [{"id": "A", "roi": [0.2, 0.2, 0.9, 0.5]}]})",
         "a product's roi must be"},
        {"product ROI of zero width",
         R"({"project_name": "Other", "assets": [{"id": "A", "roi": [0.2, 0.2, 0, 0.5]}]})",
         "a product's roi must be"},
        {"20 MB of numbers that would take 320 MB", dense, "of memory to read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file(dir + QStringLiteral("/bad.ztsession"), c.content);
        dialogs->messages.clear();
        window->app().sessions()->_load_session_from_path(path);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(
            dialogs->messages[0].startsWith(QStringLiteral("Load Error | Cannot read session file:\n")));
        EXPECT_TRUE(dialogs->messages[0].contains(QString::fromUtf8(c.says)))
            << dialogs->messages[0].toStdString();
        EXPECT_EQ(stored_form(window->app().state().products()), before);
        EXPECT_EQ(tab->proj_name_edit()->text(), name);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_TRUE(read_recent_sessions().isEmpty()) << "nothing written";
    }
}

// A session saved with the second product active opens with it active in the state,
// the three selectors, the tabs and the group tree; a group edit and the studio
// preparation then store into it, never into the first. Loaded over a document, the
// session runs no switch and no studio preparation before its own load finishes.
void SessionTest::second_product_active(bool source_present)
{
    {
        const QString pdf = make_pdf(QStringLiteral("label.pdf"));
        make_project(pdf);
        const QString path = save_with_b_active(QStringLiteral("b.ztsession"));
        const Json a_before = *window->app().state().products()[0];
        // the window moves on to A before the session comes back
        choose(window->mask_designer()->target_pane()->active_asset_combo(), 0);
        if (!source_present) {
            ASSERT_TRUE(QFile::remove(pdf));
        }
        const int preparations = window->app().handoff()->full_preparations();

        dialogs->texts.clear();
        window->app().sessions()->_load_session_from_path(path);
        EXPECT_EQ(window->app().handoff()->full_preparations(), preparations)
            << "no preparation against the document loaded before";
        expect_active_everywhere(1);
        ProjectState &state = window->app().state();
        ASSERT_EQ(state.products().size(), 2u);
        EXPECT_EQ(state.shader_groups(), gold());
        ASSERT_TRUE(state.roi().has_value());
        EXPECT_DOUBLE_EQ(state.roi()->w, 0.3);
        QTreeWidget *tree = window->mask_designer()->target_pane()->group_list();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Gold"));

        // a group edit while the source loads again stores into B
        dialogs->texts.push_back(QStringLiteral("Silver"));
        click(window->mask_designer()->target_pane()->btn_new_group());
        const Record &b = *state.products()[1];
        EXPECT_EQ(b["shader_groups"].size(), 2u);
        if (source_present) {
            ASSERT_TRUE(wait_load_end());
            // the finished load ends on product 0, with A's own state
            expect_active_everywhere(0);
            EXPECT_TRUE(state.shader_groups().empty());
        } else {
            click_tab(window->shader_studio());
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return status_line(*window)->text() == QStringLiteral("Ready"); }, 5000));
            expect_active_everywhere(1);
        }
        const Record &a = *state.products()[0];
        EXPECT_EQ(a.value("roi", Json()), a_before.value("roi", Json()));
        EXPECT_EQ(a.value("shader_groups", Json::array()), a_before.value("shader_groups", Json::array()));
        EXPECT_EQ(b["shader_groups"][0], gold()[0]);
        EXPECT_EQ(b["roi"], Json::array({0.1, 0.2, 0.3, 0.4}));
    }
}

TEST_F(SessionTest, SecondActiveProductIsActiveEverywhereWhileTheSourceLoadsAgain)
{
    second_product_active(true);
}

TEST_F(SessionTest, SecondActiveProductStaysActiveWithAMissingSource)
{
    second_product_active(false);
}

// A pending index outside the list leaves no product active and empties the group
// tree, so that nothing of the earlier work is stored into a record.
TEST_F(SessionTest, OutOfRangeActiveIndexClearsTheGroupTree)
{
    make_project(make_pdf(QStringLiteral("label.pdf")));
    for (int pending : {5, -1}) {
        SCOPED_TRACE(pending);
        const QString path = save_with_b_active(QStringLiteral("far.ztsession"), [&](Json &j) {
            j["active_asset_index"] = pending;
            j["pdf_path"] = "";
        });
        ASSERT_EQ(window->mask_designer()->target_pane()->group_list()->topLevelItemCount(), 1);
        const Json before = stored_form(window->app().state().products());
        window->app().sessions()->_load_session_from_path(path);
        EXPECT_EQ(window->mask_designer()->target_pane()->group_list()->topLevelItemCount(), 0);
        EXPECT_TRUE(window->app().state().shader_groups().empty());
        expect_active_everywhere(-1);
        dialogs->files.push_back(dir + QStringLiteral("/again.ztsession"));
        window->save_session();
        EXPECT_EQ(stored_form(window->app().state().products()), before) << "no record changed";
    }
}

// A product added on the project tab after a session load reaches every selector and
// can be chosen in the staging tab.
TEST_F(SessionTest, ProductAddedAfterASessionLoadReachesEverySelector)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    make_project(pdf);
    const QString path = save_with_b_active(QStringLiteral("add.ztsession"));
    ASSERT_TRUE(QFile::remove(pdf));
    window->app().sessions()->_load_session_from_path(path);
    dialogs->messages.clear();
    const QString c_obj = make_obj(QStringLiteral("c.obj"));
    add_product(c_obj, QStringLiteral("C"));
    ASSERT_EQ(window->app().state().products().size(), 3u);
    for (QComboBox *c : selectors()) {
        ASSERT_EQ(c->count(), 3);
        EXPECT_EQ(c->itemText(2), QStringLiteral("🎯 C"));
        EXPECT_EQ(c->currentIndex(), 1) << "adding changes no selection";
    }
    click_tab(window->staging_tab());
    choose(window->staging_tab()->active_asset_combo(), 2);
    expect_active_everywhere(2);
    EXPECT_EQ(window->staging_tab()->viewer()->loaded_path(), c_obj);
    EXPECT_EQ((*window->app().state().products()[1])["shader_groups"][0], gold()[0])
        << "B took its working state when it was left";
}

// A session without products still drops the canvas's undo history: Ctrl+Z after it
// brings back nothing of the earlier work.
TEST_F(SessionTest, SessionWithoutProductsClearsTheCanvasUndo)
{
    make_project(make_pdf(QStringLiteral("label.pdf")));
    const QString path = save_with_b_active(QStringLiteral("empty.ztsession"), [](Json &j) {
        j["assets"] = Json::array();
        j["pdf_path"] = "";
        j["active_asset_index"] = 0;
    });
    InteractiveLabel *canvas = window->mask_designer()->workspace()->preview_label();
    click_tab(window->mask_designer());
    canvas->set_roi_rect(QRectF(0.5, 0.5, 0.25, 0.25));
    canvas->push_undo();
    canvas->set_roi_rect(QRectF(0.4, 0.4, 0.3, 0.3));
    ASSERT_GT(canvas->undo_depth(), 0);
    window->app().sessions()->_load_session_from_path(path);
    EXPECT_EQ(window->app().state().products().size(), 2u) << "the window keeps its products";
    EXPECT_EQ(canvas->undo_depth(), 0);
    const std::optional<QRectF> after = canvas->roi_rect();
    click_tab(window->mask_designer());
    window->activateWindow();
    canvas->setFocus();
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(canvas->roi_rect(), after);
}

TEST_F(SessionTest, RoiDrawnOnTheCanvasIsTheStudiosAndTheSavedSessions)
{
    make_project(make_pdf(QStringLiteral("label.pdf")));
    click_tab(window->mask_designer());
    WorkspacePane *workspace = window->mask_designer()->workspace();
    InteractiveLabel *canvas = workspace->preview_label();
    ASSERT_TRUE(canvas->has_image());
    const auto at = [canvas](double nx, double ny) {
        const QRectF f = canvas->_get_final_rect();
        return QPoint(int(f.x() + nx * f.width() + 0.5), int(f.y() + ny * f.height() + 0.5));
    };
    const auto drag = [&](QPointF a, QPointF b) {
        QTest::mousePress(canvas, Qt::LeftButton, {}, at(a.x(), a.y()));
        for (int i = 1; i <= 4; ++i) {
            const QPointF p = a + (b - a) * (i / 4.0);
            QMouseEvent move(QEvent::MouseMove, QPointF(at(p.x(), p.y())),
                             canvas->mapToGlobal(QPointF(at(p.x(), p.y()))), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(b.x(), b.y()));
    };
    QTest::mouseClick(workspace->btn_roi_mode(), Qt::LeftButton);
    drag({0.2, 0.25}, {0.6, 0.7});
    const std::optional<NormRect> roi = window->app().state().roi();
    ASSERT_TRUE(roi);
    EXPECT_NEAR(roi->x, 0.2, 0.01);
    EXPECT_NEAR(roi->h, 0.45, 0.01);
    ASSERT_TRUE(canvas->roi_rect());
    EXPECT_EQ(*canvas->roi_rect(), QRectF(roi->x, roi->y, roi->w, roi->h));
    // a box ROI drawn and moved: the state holds it once the drag ends
    QTest::mouseClick(workspace->btn_multi_roi(), Qt::LeftButton);
    drag({0.1, 0.1}, {0.3, 0.2});
    ASSERT_EQ(window->app().state().multi_rois().size(), 1u);
    const NormRect box = window->app().state().multi_rois()[0];
    drag({0.2, 0.15}, {0.25, 0.15});
    ASSERT_EQ(window->app().state().multi_rois().size(), 1u);
    EXPECT_GT(window->app().state().multi_rois()[0].x, box.x);
    EXPECT_EQ(window->app().state().multi_rois()[0].w, box.w);

    // the studio exports with the ROI as it is now, without a hand-over in between
    ShaderStudioExportHost host(*window->shader_studio());
    EXPECT_EQ(host.studio_roi(), roi);
    // a session saved now stores it, globally and in the active product's record
    const QString path = dir + QStringLiteral("/drawn.ztsession");
    dialogs->files.push_back(path);
    window->save_session();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json saved = Json::parse(f.readAll().toStdString());
    const Json expected = Json::array({roi->x, roi->y, roi->w, roi->h});
    EXPECT_EQ(saved["global_roi"], expected);
    EXPECT_EQ(saved["assets"][window->app().state().active_index()]["roi"], expected);

    // an ROI set on the canvas is at once the one the studio exports with
    canvas->set_roi_rect(QRectF(0.5, 0.5, 0.1, 0.1));
    EXPECT_EQ(host.studio_roi(), (NormRect{0.5, 0.5, 0.1, 0.1}));
}

} // namespace
} // namespace zentile::test
