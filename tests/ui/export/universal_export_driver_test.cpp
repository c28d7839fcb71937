// The studio's universal export driver and DCC hand-off, built alone with a studio
// stand-in and recorded services, on the real beer label and models.

#include "ui/export/universal_export_driver.h"

#include "core/export/universal_export.h"
#include "core/raster/safe_names.h"
#include "core/util/text.h"
#include "ui/export/dcc_handoff.h"

#include "../support/scripted_dialogs.h"
#include "export_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

const QDateTime kMarch(QDate(2024, 3, 1), QTime(12, 0, 0));

struct DriverRig
{
    ProjectState state;
    FakeServices services;
    FakeStudioHost host;
    UniversalExportDriver driver{state, services, host};
    DriverRig()
    {
        driver.set_clock([] { return kMarch; });
    }
};

} // namespace

TEST(UniversalExportDriver, RefusesWithoutDocumentOrLayers)
{
    DriverRig r;
    r.driver._on_export_clicked();
    EXPECT_EQ(r.host.statuses, QStringList{QStringLiteral("⚠️ Chargez un fichier d'abord.")});

    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    load_three_products(r.state, r.host, pdf, bottle, carton);
    r.host.layers = Json::object();
    r.driver._on_export_clicked();
    EXPECT_EQ(r.host.statuses.back(),
              QStringLiteral("⚠️ Créez des groupes dans le Mask Designer d'abord."));
    EXPECT_TRUE(r.host.progress.empty());
    EXPECT_TRUE(r.host.enabled_states.empty());

    // No products: the output folder is made, nothing starts, the button returns.
    load_three_products(r.state, r.host, pdf, bottle, carton);
    r.state.set_products({});
    r.host.folder = test_output_dir() + QStringLiteral("/Proj");
    r.driver._on_export_clicked();
    EXPECT_EQ(r.host.statuses.back(), QStringLiteral("No active project."));
    EXPECT_TRUE(QFileInfo(r.host.folder + QStringLiteral("/USD")).isDir());
    EXPECT_FALSE(r.driver.running());
    EXPECT_EQ(r.host.enabled_states, (std::vector<bool>{false, true}));
    EXPECT_EQ(r.host.progress.back(), std::nullopt);

    // A preparation failure: the project folder is a file.
    r.state.set_products({std::make_shared<Record>(Json{{"name", "X"}})});
    r.host.folder = write_file(test_output_dir() + QStringLiteral("/a_file"), "x");
    r.driver._on_export_clicked();
    EXPECT_TRUE(r.host.statuses.back().startsWith(QStringLiteral("❌ Erreur : "))) << u8(r.host.statuses.back());
    EXPECT_EQ(r.host.enabled_states.back(), true);
    EXPECT_EQ(r.host.progress.back(), std::nullopt);
    EXPECT_TRUE(r.services.opened_folders.isEmpty());
}

TEST(UniversalExportDriver, ExportsEveryProductAndOpensTheBatchFolder)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    DriverRig r;
    load_three_products(r.state, r.host, pdf, bottle, carton);
    r.host.folder = test_output_dir() + QStringLiteral("/My Project");
    QSignalSpy finished(&r.driver, &UniversalExportDriver::export_finished);
    r.driver._on_export_clicked();
    ASSERT_TRUE(r.driver.running()) << u8(r.host.statuses.join(QStringLiteral(" | ")));
    r.driver._on_export_clicked(); // a second click while running starts nothing
    ASSERT_TRUE(finished.wait(180000));

    const QString batch = r.host.folder + QStringLiteral("/USD/Universal_20240301_120000");
    EXPECT_EQ(finished.at(0).at(0).toString(), batch);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_EQ(r.host.statuses.front(), QStringLiteral("Export en cours (Universal)…"));
    EXPECT_TRUE(r.host.statuses.contains(QStringLiteral("Export in progress...")));
    EXPECT_TRUE(r.host.statuses.contains(QStringLiteral("Exporting: Bottle/A (2/3)...")));
    EXPECT_EQ(r.host.statuses.back(), QStringLiteral("Export done -> ") + batch);
    EXPECT_EQ(r.services.opened_folders, QStringList{batch});
    EXPECT_EQ(r.host.enabled_states.front(), false);
    EXPECT_EQ(r.host.enabled_states.back(), true);

    ASSERT_GE(r.host.progress.size(), 3u);
    EXPECT_EQ(r.host.progress[0], 5);
    EXPECT_EQ(r.host.progress[1], 0);
    for (size_t i = 2; i < r.host.progress.size(); ++i) {
        ASSERT_TRUE(r.host.progress[i].has_value());
        EXPECT_GE(*r.host.progress[i], *r.host.progress[i - 1]) << i;
    }
    EXPECT_EQ(r.host.progress.back(), 100);

    const Json b = read_json_file(batch + QStringLiteral("/Zentile_Batch.json"));
    ASSERT_EQ(b["assets"].size(), 3u);
    EXPECT_EQ(b["assets"][0]["name"], "Bottle_A");
    EXPECT_EQ(b["assets"][1]["name"], "Bottle_A_2");
    EXPECT_EQ(b["assets"][2]["name"], "Carton");
    for (const char *f : {"Bottle_A", "Bottle_A_2", "Carton"})
        EXPECT_TRUE(QFileInfo(batch + QLatin1Char('/') + QString::fromLatin1(f) + QStringLiteral("/scene.usda"))
                        .isFile())
            << f;
    // The current product keeps its live layers, colours as triples.
    const Json saved = (*r.state.products()[2])["shader_materials"];
    EXPECT_EQ(saved["Gold Foil"]["diffuse"], Json::array({212, 175, 55}));
    EXPECT_FALSE(r.state.products()[0]->contains("shader_materials"));
}

TEST(UniversalExportDriver, ProductFailureReportsAndKeepsEarlierFolders)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    DriverRig r;
    load_three_products(r.state, r.host, pdf, bottle, carton);
    r.host.folder = test_output_dir();
    // The second product's saved mask is a PNG cut after its header: its export
    // fails reading it, while its folder holds an earlier export.
    const QString batch = r.host.folder + QStringLiteral("/USD/Universal_20240301_120000");
    write_file(batch + QStringLiteral("/Bottle_A_2/Label_Recipe.json"), "earlier");
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage mask(64, 64, QImage::Format_Grayscale8);
        mask.fill(200);
        mask.save(&buffer, "PNG");
    }
    const QString cut = write_file(r.host.folder + QStringLiteral("/cut_mask.png"), png.left(40));
    Record &second = *r.state.products()[1];
    second["shader_groups"] = Json::array({Json{{"name", "Gold Foil"}, {"layers", Json::array()}}});
    second["shader_materials"] = Json{{"Gold Foil", Json{{"enabled", true}, {"mask_path", u8(cut)}}}};
    QSignalSpy finished(&r.driver, &UniversalExportDriver::export_finished);
    r.driver._on_export_clicked();
    ASSERT_TRUE(r.driver.running());
    ASSERT_TRUE(finished.wait(180000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    EXPECT_TRUE(r.host.statuses.back().startsWith(QStringLiteral("Export error: ")))
        << u8(r.host.statuses.back());
    EXPECT_EQ(r.host.progress.back(), 0);
    EXPECT_EQ(r.host.enabled_states.back(), true);
    EXPECT_TRUE(r.services.opened_folders.isEmpty());
    EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Bottle_A/Label_Recipe.json")).isFile());
    EXPECT_FALSE(QFileInfo::exists(batch + QStringLiteral("/Zentile_Batch.json")));
    EXPECT_EQ(QDir(batch + QStringLiteral("/Bottle_A_2"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Label_Recipe.json")})
        << "the earlier export as it was";
    EXPECT_EQ(read_file(batch + QStringLiteral("/Bottle_A_2/Label_Recipe.json")), QByteArray("earlier"));
    EXPECT_FALSE(QFileInfo::exists(batch + QStringLiteral("/.zentile_writing")))
        << "the unfinished folder is removed";
}

TEST(DccHandoff, ConfigAndExportChecks)
{
    const QString dir = test_output_dir();
    const QString exe = write_file(dir + QStringLiteral("/bin/blender"), "#!/bin/sh\n");
    const QString cfg = dir + QStringLiteral("/config/dcc_paths.json");
    ProjectState state;
    FakeServices services;
    FakeStudioHost host;
    host.folder = dir + QStringLiteral("/Proj");
    DccHandoff dcc(state, services, host, cfg);

    struct Case
    {
        const char *file; // nullptr: no file
        const char *target;
        const char *status;
        const char *reason; // on the window's status line, after the file's path; nullptr: none
    } cases[] = {
        {nullptr, "blender", "❌ Error: config/dcc_paths.json missing!", ": missing"},
        {"{not json", "blender", "❌ Error: config/dcc_paths.json missing!", ": "},
        {"[]", "blender", "❌ Error: config/dcc_paths.json missing!", ": not a JSON object"},
        {R"({"blender": "", "c4d": "", "houdini": ""})", "blender", "❌ Path for blender not found in config.",
         nullptr},
        {R"({"blender": "/no/such/blender"})", "blender", "❌ Path for blender not found in config.", nullptr},
        {R"({"blender": "EXE"})", "houdini", "❌ Path for houdini not found in config.", nullptr},
        {R"({"blender": "EXE"})", "blender", "❌ No Export found! Export first.", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "(none)") + " " + c.target);
        QFile::remove(cfg);
        if (c.file)
            write_file(cfg, QString::fromUtf8(c.file).replace(QStringLiteral("EXE"), exe).toUtf8());
        services.statuses.clear();
        dcc._on_send_dcc(QString::fromLatin1(c.target));
        EXPECT_EQ(host.statuses.back(), QString::fromUtf8(c.status));
        if (c.reason) {
            ASSERT_EQ(services.statuses.size(), 1);
            const QString line = services.statuses.back();
            EXPECT_TRUE(line.startsWith(QStringLiteral("❌ ") + QDir::toNativeSeparators(cfg) +
                                        QString::fromUtf8(c.reason)))
                << u8(line);
            EXPECT_GT(line.size(), cfg.size() + 4) << "a reason follows the path";
        } else {
            EXPECT_TRUE(services.statuses.empty());
        }
    }
    EXPECT_TRUE(services.started.empty());

    ASSERT_TRUE(QDir().mkpath(host.folder + QStringLiteral("/USD/Older")));
    dcc._on_send_dcc(QStringLiteral("blender"));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("❌ No Universal Export found!"));
    EXPECT_TRUE(services.started.empty());
}

TEST(DccHandoff, LaunchesTheNewestExport)
{
    const QString dir = test_output_dir();
    const QString blender = write_file(dir + QStringLiteral("/bin/blender"), "#!/bin/sh\n");
    const QString c4d = write_file(dir + QStringLiteral("/bin/c4d"), "#!/bin/sh\n");
    const QString cfg = dir + QStringLiteral("/config/dcc_paths.json");
    write_file(
        cfg, (R"({"blender": ")" + u8(blender) + R"(", "c4d": ")" + u8(c4d) + R"(", "houdini": ""})").c_str());
    ProjectState state;
    FakeServices services;
    FakeStudioHost host;
    DccHandoff dcc(state, services, host, cfg);

    // Without a project folder the document's folder decides.
    state.set_document(nullptr, nullptr, dir + QStringLiteral("/art/label.ai"));
    const QString out = dir + QStringLiteral("/art/Zentile_Output/USD");
    for (const char *f : {"Universal_20240101_090000", "Universal_20240301_120000", "Other"})
        ASSERT_TRUE(QDir().mkpath(out + QLatin1Char('/') + QString::fromLatin1(f)));
    const QString march = out + QStringLiteral("/Universal_20240301_120000");
    EXPECT_EQ(newest_universal_folder(out), march);

    dcc._on_send_dcc(QStringLiteral("blender"));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("🚀 Launching blender..."));
    ASSERT_EQ(services.started.size(), 1u);
    const QString script = march + QStringLiteral("/_zt_bootstrap.py");
    EXPECT_EQ(services.started[0].program, blender);
    EXPECT_EQ(services.started[0].arguments, (QStringList{QStringLiteral("--python"), script}));
    const std::string text = read_text(script);
    EXPECT_NE(text.find("'" + u8(march) + "/Zentile_Batch.json'"), std::string::npos) << text;
    EXPECT_NE(text.find("\"zentile\" not in dir(bpy.ops.import_scene)"), std::string::npos);

    dcc._on_send_dcc(QStringLiteral("c4d"));
    EXPECT_EQ(host.statuses.back(), QStringLiteral("🚀 Launching c4d..."));
    ASSERT_EQ(services.started.size(), 2u);
    EXPECT_EQ(services.started[1].program, c4d);
    EXPECT_TRUE(services.started[1].arguments.isEmpty());

    services.start_ok = false;
    dcc._on_send_dcc(QStringLiteral("c4d"));
    EXPECT_TRUE(host.statuses.back().startsWith(QStringLiteral("❌ Launch Error: ")))
        << u8(host.statuses.back());
}

// Products named longer than a folder name may be: the export-safe name is cut, the
// folders stay apart, and the run ends with its batch file.
TEST(UniversalExportDriver, VeryLongProductNamesStillExportEveryProduct)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    DriverRig r;
    load_three_products(r.state, r.host, pdf, bottle, carton);
    const QString long_name = QString(256, QLatin1Char('N'));
    (*r.state.products()[0])["name"] = u8(long_name);
    (*r.state.products()[1])["name"] = u8(long_name + QStringLiteral("/b"));
    r.host.folder = test_output_dir();
    QSignalSpy finished(&r.driver, &UniversalExportDriver::export_finished);
    r.driver._on_export_clicked();
    ASSERT_TRUE(r.driver.running()) << u8(r.host.statuses.join(QStringLiteral(" | ")));
    ASSERT_TRUE(finished.wait(180000));
    EXPECT_TRUE(finished.at(0).at(1).toBool()) << u8(r.host.statuses.back());

    const QString batch = r.host.folder + QStringLiteral("/USD/Universal_20240301_120000");
    const Json b = read_json_file(batch + QStringLiteral("/Zentile_Batch.json"));
    ASSERT_EQ(b["assets"].size(), 3u);
    const QString first = qs(b["assets"][0]["name"].get<std::string>());
    const QString second = qs(b["assets"][1]["name"].get<std::string>());
    EXPECT_NE(first, second);
    for (const QString &f : {first, second}) {
        EXPECT_LE(f.size(), kExportSafeNameMax + 4) << u8(f);
        EXPECT_TRUE(f.startsWith(QString(kExportSafeNameMax, QLatin1Char('N')))) << u8(f);
        EXPECT_TRUE(QFileInfo(batch + QLatin1Char('/') + f + QStringLiteral("/scene.usda")).isFile()) << u8(f);
    }
    EXPECT_EQ(b["assets"][2]["name"], "Carton");
}

TEST(UniversalExportDriver, UnwrittenBatchFileEndsWithAWarning)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    DriverRig r;
    load_three_products(r.state, r.host, pdf, bottle, carton);
    r.host.folder = test_output_dir();
    // A folder where the batch file goes: it cannot be written (also as root).
    const QString batch = r.host.folder + QStringLiteral("/USD/Universal_20240301_120000");
    ASSERT_TRUE(QDir().mkpath(batch + QStringLiteral("/Zentile_Batch.json")));
    QSignalSpy finished(&r.driver, &UniversalExportDriver::export_finished);
    r.driver._on_export_clicked();
    ASSERT_TRUE(finished.wait(180000));
    EXPECT_FALSE(finished.at(0).at(1).toBool());
    const QString status = r.host.statuses.back();
    EXPECT_TRUE(status.startsWith(QStringLiteral("⚠️ Export written to ") + batch +
                                  QStringLiteral(", but Zentile_Batch.json could not be written: ")))
        << u8(status);
    EXPECT_FALSE(r.host.statuses.contains(QStringLiteral("Export done -> ") + batch));
    EXPECT_EQ(r.host.progress.back(), 100);
    EXPECT_EQ(r.services.opened_folders, QStringList{batch}) << "the product folders are there to see";
    EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Carton/Label_Recipe.json")).isFile());
}
