#include "project_window_fixture.h"

#include "core/project/product_record.h"
#include "core/project/session_file.h"
#include "core/util/json_writer.h"
#include "ui/main_window/frame_rules.h"
#include "ui/project/session_controller.h"
#include "ui/studio/shader_studio_widget.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>

namespace zentile::test
{
namespace
{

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
        set_up_project(QStringLiteral("Café"), pdf, make_obj(QStringLiteral("a.obj")),
                       QStringLiteral("A"));
        add_product(make_obj(QStringLiteral("b.obj")), QStringLiteral("B 🍾"));
        click(tab->btn_start);
        ASSERT_TRUE(wait_load_end());
        Record &b = *window->state().products()[1];
        b["roi"] = Json::array({0.1, 0.2, 0.3, 0.4});
        b["shader_groups"] = Json::array(
            {Json{{"name", "Gold"}, {"layers", Json::array({Json{{"id", "Fill (1.00,0.00,0.00)"},
                                                                 {"name", "Fill (1.00,0.00,0.00)"},
                                                                 {"type", "Color"}}})}}});
        b["projection_params"] = Json{{"type", "Cylindrical"}, {"axis", "+Y"}, {"scale_u", 2.0}};
    }
    QAction *recent_entry(const QString &name)
    {
        window->_build_recent_menu();
        for (QAction *a : window->_recent_menu->actions())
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
    const Json saved_products = stored_form(window->state().products());
    EXPECT_TRUE(window->state().products()[0]->contains("shader_groups"));
    EXPECT_EQ(window->status_bar->text(), QStringLiteral("✅ Session saved → work.ztsession"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Zentile v1.6.2 — work.ztsession"));

    // A new window opens it from the recent list.
    window.reset();
    window = std::make_unique<ZentileApp>();
    auto d = std::make_unique<ScriptedDialogs>();
    dialogs = d.get();
    window->set_dialogs(std::move(d));
    tab = window->project_tab;
    window->show();
    QAction *entry = recent_entry(QStringLiteral("work.ztsession"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    ASSERT_TRUE(wait_load_end());
    EXPECT_EQ(window->main_tabs->currentIndex(), TAB_PROJECT);
    EXPECT_EQ(tab->_proj_name_edit->text(), QStringLiteral("Café"));
    ASSERT_EQ(window->state().products().size(), 2u);
    EXPECT_EQ(stored_form(window->state().products()), saved_products);
    EXPECT_EQ(tab->asset_list_widget->count(), 2);
    EXPECT_EQ(window->state().source_path(), pdf);
    EXPECT_TRUE(window->state().colors()) << "the source loaded again";
}

TEST_F(SessionTest, MissingSourceWarnsAndStartReportsIt)
{
    const QString pdf = make_pdf(QStringLiteral("moved.pdf"));
    make_project(pdf);
    const QString path = dir + QStringLiteral("/moved.ztsession");
    dialogs->files.push_back(path);
    window->save_session();
    ASSERT_TRUE(QFile::remove(pdf));

    window->sessions->_load_session_from_path(path);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.back().startsWith(QStringLiteral("Source File Missing | ")));
    EXPECT_EQ(window->shader_studio->project_assets.size(), 2u) << "the studio gets the products";
    dialogs->messages.clear();
    click(tab->btn_start);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.back().startsWith(QStringLiteral("Missing AI / PDF File")));
}

TEST_F(SessionTest, BadSessionsChangeNothing)
{
    const QString pdf = make_pdf(QStringLiteral("label.pdf"));
    make_project(pdf);
    const Json before = stored_form(window->state().products());
    const QString title = window->windowTitle();
    const QString name = tab->_proj_name_edit->text();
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
        {"an array nested 100,000 deep", R"({"project_name": "Other", "assets": [{"id": "A", "deep": )" + deep + "}]}",
         "nests deeper than 256 levels"},
        {"global ROI off the page", R"({"project_name": "Other", "global_roi": [0.5, 0.5, 100, 100]})",
         "global_roi must be four numbers"},
        {"global ROI past the largest number", R"({"project_name": "Other", "global_roi": [0.1, 0.1, 1e400, 0.5]})",
         "number overflow"},
        {"product ROI past the edge", R"({"project_name": "Other", "assets": [{"id": "A", "roi": [0.2, 0.2, 0.9, 0.5]}]})",
         "a product's roi must be"},
        {"product ROI of zero width", R"({"project_name": "Other", "assets": [{"id": "A", "roi": [0.2, 0.2, 0, 0.5]}]})",
         "a product's roi must be"},
        {"20 MB of numbers that would take 320 MB", dense, "of memory to read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file(dir + QStringLiteral("/bad.ztsession"), c.content);
        dialogs->messages.clear();
        window->sessions->_load_session_from_path(path);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(dialogs->messages[0].startsWith(
            QStringLiteral("Load Error | Cannot read session file:\n")));
        EXPECT_TRUE(dialogs->messages[0].contains(QString::fromUtf8(c.says))) << dialogs->messages[0].toStdString();
        EXPECT_EQ(stored_form(window->state().products()), before);
        EXPECT_EQ(tab->_proj_name_edit->text(), name);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_TRUE(read_recent_sessions().isEmpty()) << "nothing written";
    }
}

} // namespace
} // namespace zentile::test
