#include "core/project/session_file.h"

#include "core/project/product_record.h"
#include "core/util/json_writer.h"
#include "core/util/text.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zentile {
namespace {

class SessionFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::test_output_dir();
        _old = qgetenv("APPDATA");
        qputenv("APPDATA", QFile::encodeName(dir + QStringLiteral("/appdata")));
    }
    void TearDown() override
    {
        if (_old.isEmpty())
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", _old);
    }
    QString dir;

private:
    QByteArray _old;
};

TEST_F(SessionFileTest, WrittenSessionReadsBackToTheSameRecords)
{
    RecordPtr a = make_product_record(QStringLiteral("CAF__"), QStringLiteral("Café 🍾"),
                                      QStringLiteral("/m/a.obj"), {QStringLiteral("Label")});
    (*a)["roi"] = Json::array({0.1, 0.2, 0.5, 0.25});
    (*a)["shader_groups"] = Json::array({Json{{"name", "Gold"}, {"layers", Json::array()}}});
    (*a)["projection_params"] = Json{{"type", "Cylindrical"}, {"axis", "+Y"}, {"scale_u", 1.5}};
    RecordPtr b = make_product_record(QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("/m/b.obj"), {});
    SessionData s;
    s.project_name = QStringLiteral("Café");
    s.project_base_dir = QStringLiteral("/p");
    s.pdf_path = QStringLiteral("/src/label.ai");
    s.resolution = 2048;
    s.active_asset_index = 1;
    s.global_roi = NormRect{0.1, 0.2, 0.5, 0.25};
    const QString path = dir + QStringLiteral("/work.ztsession");
    write_session_file(path, session_json(s, {a, b}));

    const QByteArray bytes = test::read_file(path);
    EXPECT_TRUE(bytes.contains("\"project_name\": \"Café\"")) << "non-ASCII is written as it is";
    EXPECT_TRUE(bytes.startsWith("{\n  \"version\": \"1.0\",\n  \"saved_at\": "));

    const SessionData back = read_session_file(path);
    EXPECT_EQ(back.version, QStringLiteral("1.0"));
    EXPECT_EQ(back.project_name, s.project_name);
    EXPECT_EQ(back.pdf_path, s.pdf_path);
    EXPECT_EQ(back.resolution, 2048);
    EXPECT_EQ(back.active_asset_index, 1);
    ASSERT_TRUE(back.global_roi);
    EXPECT_DOUBLE_EQ(back.global_roi->h, 0.25);
    ASSERT_TRUE(back.assets);
    ASSERT_EQ(back.assets->size(), 2u);
    EXPECT_EQ(stored_form(*(*back.assets)[0]), stored_form(*a));
    // b had no groups: it gets them from its selected model groups (none here)
    EXPECT_EQ((*(*back.assets)[1])["shader_groups"], Json::array());
}

TEST_F(SessionFileTest, OldRecordsGetGroupsFromMaterialsElseModelGroups)
{
    struct Case
    {
        const char *name;
        Json record;
        std::vector<std::string> groups;
    };
    const std::vector<Case> cases = {
        {"materials",
         Json{{"shader_materials", Json{{"__base__", 1}, {"Gold", 2}, {"Ink", 3}}}},
         {"Gold", "Ink"}},
        {"model groups", Json{{"selected_groups", Json::array({"Body", "Cap"})}}, {"Body", "Cap"}},
        {"neither", Json::object(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json groups = migrated_shader_groups(c.record);
        ASSERT_EQ(groups.size(), c.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) {
            EXPECT_EQ(groups[i].dump(),
                      Json({{"name", c.groups[i]}, {"type", "Group"}, {"layers", Json::array()}}).dump());
        }
    }
}

TEST_F(SessionFileTest, BadSessionsAreRefusedWithAMessage)
{
    const std::string huge(50 * 1024 * 1024, 'x');
    struct Case
    {
        const char *name;
        std::string content;
        const char *says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "session"},
        {"truncated", R"({"version": "1.0", "assets": [{"name": "A")", "session"},
        {"not an object", "[1, 2, 3]", "not a JSON object"},
        {"name not a text", R"({"project_name": 12})", "project_name must be a text"},
        {"assets not a list", R"({"assets": {"a": 1}})", "assets must be a list"},
        {"product not an object", R"({"assets": [3]})", "must be an object"},
        {"product name not a text", R"({"assets": [{"name": [1]}]})", "name must be a text"},
        {"roi of two numbers", R"({"global_roi": [0.1, 0.2]})", "global_roi"},
        {"index not a number", R"({"active_asset_index": "1"})", "active_asset_index"},
        {"a 50 MB text", "{\"project_name\": \"" + huge + "\"}", "longer than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + QStringLiteral("/bad.ztsession");
        test::write_file(path, QByteArray::fromStdString(c.content));
        try {
            (void)read_session_file(path);
            ADD_FAILURE() << "accepted";
        } catch (const SessionError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW((void)read_session_file(dir + QStringLiteral("/nowhere.ztsession")), SessionError);
}

TEST_F(SessionFileTest, SessionsTheReaderAcceptsAsTheyAre)
{
    // an unknown version and paths to nowhere are read; the window reports the
    // missing source when it applies the session
    const QString path = dir + QStringLiteral("/odd.ztsession");
    test::write_file(path, R"({"version": "9.9", "pdf_path": "/nowhere/label.ai",
                              "resolution": "big", "assets": []})");
    const SessionData d = read_session_file(path);
    EXPECT_EQ(d.version, QStringLiteral("9.9"));
    EXPECT_EQ(d.saved_at, QStringLiteral("?"));
    EXPECT_EQ(d.pdf_path, QStringLiteral("/nowhere/label.ai"));
    EXPECT_EQ(d.resolution, 0);
    EXPECT_FALSE(d.assets) << "an empty list keeps the window's products";
    EXPECT_EQ(d.active_asset_index, 0);
}

TEST_F(SessionFileTest, RecentListKeepsTenNewestWithoutRepeats)
{
    QStringList files;
    for (int i = 0; i < 11; ++i)
        files << test::write_file(dir + QStringLiteral("/s%1.ztsession").arg(i), "{}");
    add_recent_session(files[0]);
    add_recent_session(files[0]);
    EXPECT_EQ(read_recent_sessions(), QStringList{files[0]});
    for (int i = 1; i < 11; ++i)
        add_recent_session(files[i]);
    const QStringList recent = read_recent_sessions();
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.front(), files[10]);
    EXPECT_FALSE(recent.contains(files[0])) << "the eleventh pushes the oldest out";

    QFile::remove(files[5]);
    EXPECT_FALSE(read_recent_sessions().contains(files[5]));
    clear_recent_sessions();
    EXPECT_EQ(test::read_file(recent_sessions_path()), QByteArray("[]"));
    EXPECT_TRUE(read_recent_sessions().isEmpty());
}

} // namespace
} // namespace zentile
