// The setup tab as a user meets it: paths typed or browsed and kept in
// dcc_paths.json, the Houdini installation, the add-on folder buttons.

#include "ui/setup/setup_tab.h"

#include "core/util/json_writer.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/setup/dcc_setup.h"

#include "../support/scripted_dialogs.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zentile;
using namespace zentile::test;

namespace {

class SetupTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = test_output_dir();
        qputenv("ZENTILE_ROOT", QFile::encodeName(root));
        cfg = root + QStringLiteral("/config/dcc_paths.json");
    }
    void TearDown() override { qunsetenv("ZENTILE_ROOT"); }

    std::unique_ptr<SetupTab> make_tab()
    {
        auto tab = std::make_unique<SetupTab>(services);
        tab->resize(1100, 1000);
        tab->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        return tab;
    }

    // Types into a field (or sets non-ASCII text) and presses Return.
    static void commit(SetupTab &tab, const char *key, const QString &text)
    {
        QLineEdit *edit = tab.path_edits().at(QString::fromLatin1(key));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        if (text.contains(QRegularExpression(QStringLiteral("[^\\x20-\\x7e]"))))
            edit->setText(text);
        else
            QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    QString copy_scripts(const QStringList &names)
    {
        const QString dir = root + QStringLiteral("/HOUDINI_ADDON");
        QDir().mkpath(dir);
        for (const QString &n : names)
            EXPECT_TRUE(QFile::copy(QStringLiteral(ZENTILE_SOURCE_DIR "/HOUDINI_ADDON/") + n,
                                    dir + QLatin1Char('/') + n));
        return dir;
    }

    QString root;
    QString cfg;
    FakeServices services;
};

} // namespace

TEST_F(SetupTabTest, PathsAreSavedWholeAndReadBack)
{
    auto tab = make_tab();
    EXPECT_EQ(tab->dcc_path_file(), cfg);
    EXPECT_EQ(tab->path_edits().at(QStringLiteral("blender"))->placeholderText(),
              QStringLiteral("C:\\Program Files\\Blender Foundation\\Blender 4.0\\blender.exe"));
    EXPECT_FALSE(QFileInfo::exists(cfg));

    commit(*tab, "blender", QStringLiteral("  /opt/blender/blender  "));
    EXPECT_EQ(read_text(cfg),
              "{\n    \"blender\": \"/opt/blender/blender\",\n    \"c4d\": \"\",\n    \"houdini\": \"\"\n}");

    commit(*tab, "houdini", QStringLiteral("/opt/Hé \"q\" \\📦/houdini"));
    const std::string text = read_text(cfg);
    EXPECT_NE(text.find(R"("houdini": "/opt/H\u00e9 \"q\" \\\ud83d\udce6/houdini")"), std::string::npos)
        << text;
    EXPECT_TRUE(
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

    // Emptying a field keeps the stored path.
    commit(*tab, "blender", QString());
    EXPECT_EQ(tab->path_edits().at(QStringLiteral("blender"))->text(), QString());
    EXPECT_EQ(read_json_file(cfg)["blender"], "/opt/blender/blender");
    EXPECT_EQ(tab->dcc_paths()["blender"], "/opt/blender/blender");

    auto again = make_tab();
    EXPECT_EQ(again->path_edits().at(QStringLiteral("blender"))->text(),
              QStringLiteral("/opt/blender/blender"));
    EXPECT_EQ(again->path_edits().at(QStringLiteral("houdini"))->text(),
              QStringLiteral("/opt/Hé \"q\" \\📦/houdini"));
}

TEST_F(SetupTabTest, ExtraKeysStayAndInvalidFilesFallBack)
{
    write_file(cfg, R"({"houdini": "/h", "maya": "/m", "blender": "/b"})");
    {
        auto tab = make_tab();
        commit(*tab, "c4d", QStringLiteral("/c"));
        EXPECT_EQ(
            read_text(cfg),
            "{\n    \"blender\": \"/b\",\n    \"c4d\": \"/c\",\n    \"houdini\": \"/h\",\n    \"maya\": \"/m\"\n}");
    }
    for (const char *bad : {"{broken", "[1, 2]", "\"text\""}) {
        SCOPED_TRACE(bad);
        write_file(cfg, bad);
        auto tab = make_tab();
        for (const auto &[key, edit] : tab->path_edits())
            EXPECT_EQ(edit->text(), QString()) << u8(key);
        commit(*tab, "c4d", QStringLiteral("/c"));
        EXPECT_EQ(read_text(cfg), "{\n    \"blender\": \"\",\n    \"c4d\": \"/c\",\n    \"houdini\": \"\"\n}");
    }
}

TEST_F(SetupTabTest, BrowsePutsTheNormalisedPathAndSaves)
{
    auto tab = make_tab();
    services.scripted.files.push_back(QStringLiteral("/opt//maxon/./Cinema 4D"));
    QTest::mouseClick(tab->browse_buttons().at(QStringLiteral("c4d")), Qt::LeftButton);
    EXPECT_EQ(services.scripted.asked.back(),
              QStringLiteral("Select c4d Executable | Executables (*.exe);;All Files (*)"));
    EXPECT_EQ(tab->path_edits().at(QStringLiteral("c4d"))->text(), QStringLiteral("/opt/maxon/Cinema 4D"));
    EXPECT_EQ(read_json_file(cfg)["c4d"], "/opt/maxon/Cinema 4D");

    // Cancel changes nothing.
    QTest::mouseClick(tab->browse_buttons().at(QStringLiteral("blender")), Qt::LeftButton);
    EXPECT_EQ(read_json_file(cfg)["blender"], "");
}

TEST_F(SetupTabTest, HoudiniInstallCopiesWithTimesAndReports)
{
    auto tab = make_tab();
    // No HOUDINI_ADDON folder.
    const QString prefs = root + QStringLiteral("/prefs/houdini20.5");
    services.scripted.folders.push_back(prefs);
    QTest::mouseClick(tab->btn_install_houdini(), Qt::LeftButton);
    EXPECT_EQ(services.scripted.asked.back(),
              QStringLiteral("Select your Houdini preferences folder (e.g., houdini20.5) | ") +
                  documents_dir());
    EXPECT_EQ(services.scripted.messages.back(),
              QStringLiteral("Error | No scripts found in the HOUDINI_ADDON folder."));

    // Two of the three scripts.
    const QString src = copy_scripts(
        {QStringLiteral("Import_ZT_Solaris.py"), QStringLiteral("ZT_MtlxToRedshift.py")});
    const QDateTime old(QDate(2023, 5, 6), QTime(7, 8, 9));
    {
        QFile f(src + QStringLiteral("/Import_ZT_Solaris.py"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    services.scripted.folders.push_back(prefs);
    QTest::mouseClick(tab->btn_install_houdini(), Qt::LeftButton);
    const QString dest = prefs + QStringLiteral("/scripts/python");
    EXPECT_EQ(services.scripted.messages.back(),
              QStringLiteral("Houdini Tool Installation | Successfully installed 2 python scripts to:\n") +
                  dest +
                  QStringLiteral(
                      "\n\nYou can now create ONE central Tool in your Houdini Shelf.\n"
                      "Copy-paste this Python code into your shelf tool. It will ask you where you want "
                      "to import:\n\n") +
                  houdini_shelf_tool_script());
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/Import_ZT_Solaris.py")).lastModified(), old);
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/Import_ZT_Obj.py")));

    // Again with all three: the old copies are replaced.
    write_file(dest + QStringLiteral("/ZT_MtlxToRedshift.py"), "stale");
    copy_scripts({QStringLiteral("Import_ZT_Obj.py")});
    services.scripted.folders.push_back(prefs);
    QTest::mouseClick(tab->btn_install_houdini(), Qt::LeftButton);
    EXPECT_TRUE(services.scripted.messages.back().startsWith(
        QStringLiteral("Houdini Tool Installation | Successfully installed 3 python scripts to:\n")));
    EXPECT_EQ(read_file(dest + QStringLiteral("/ZT_MtlxToRedshift.py")),
              read_file(src + QStringLiteral("/ZT_MtlxToRedshift.py")));

    // A destination that cannot be made.
    write_file(root + QStringLiteral("/prefs/blocked/scripts"), "a file");
    services.scripted.folders.push_back(root + QStringLiteral("/prefs/blocked"));
    QTest::mouseClick(tab->btn_install_houdini(), Qt::LeftButton);
    EXPECT_TRUE(services.scripted.messages.back().startsWith(
        QStringLiteral("Error | Failed to create python folder:\n")));

    // Cancel: nothing.
    const qsizetype before = services.scripted.messages.size();
    QTest::mouseClick(tab->btn_install_houdini(), Qt::LeftButton);
    EXPECT_EQ(services.scripted.messages.size(), before);
}

TEST_F(SetupTabTest, ShelfToolCallsTheChosenImporter)
{
    const QString python = find_program(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the shelf-tool check is skipped";
    const QString shelf = write_file(root + QStringLiteral("/shelf.py"), houdini_shelf_tool_script().toUtf8());
    const Json args{{"houdini_dir", ZENTILE_SOURCE_DIR "/HOUDINI_ADDON"}, {"shelf", u8(shelf)}};
    const QString file = write_file(root + QStringLiteral("/shelf.json"),
                                    QByteArray::fromStdString(args.dump()));
    const ProcessResult r = run_process(python,
                                        {QStringLiteral(ZENTILE_SOURCE_DIR "/tests/dcc/dcc_stub_check.py"),
                                         QStringLiteral("shelf"), file});
    EXPECT_EQ(r.exit_code, 0) << u8(r.out) << u8(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral("ZTSTUB ok")));
}

TEST_F(SetupTabTest, AddonFolderButtons)
{
    auto tab = make_tab();
    QTest::mouseClick(tab->btn_blender_folder(), Qt::LeftButton);
    EXPECT_EQ(services.scripted.messages.back(),
              QStringLiteral("Error | The BLENDER_ADDON folder could not be found."));
    QTest::mouseClick(tab->btn_c4d_folder(), Qt::LeftButton);
    EXPECT_EQ(services.scripted.messages.back(),
              QStringLiteral("Error | The C4D_ADDON folder could not be found."));
    EXPECT_TRUE(services.opened_folders.isEmpty());

    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/BLENDER_ADDON")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/C4D_ADDON")));
    QTest::mouseClick(tab->btn_blender_folder(), Qt::LeftButton);
    QTest::mouseClick(tab->btn_c4d_folder(), Qt::LeftButton);
    EXPECT_EQ(services.opened_folders,
              (QStringList{root + QStringLiteral("/BLENDER_ADDON"), root + QStringLiteral("/C4D_ADDON")}));

    tab->grab().save(QStringLiteral(ZENTILE_TEST_OUTPUT_DIR "/setup_tab.png"));
}
