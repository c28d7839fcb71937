// The universal export run on a real label and real models: one folder per product
// (colliding names made unique), the batch file, progress shares, and the failures
// that end a run or only its batch file.

#include "core/export/universal_export.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/project/product_record.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace zentile;
using namespace zentile::test;

namespace {

struct RealDocument
{
    std::unique_ptr<AIExtractor> extractor;
    std::unique_ptr<ColorExtractor> colors;
    std::vector<std::string> fills;
};

RealDocument open_label(const QString &pdf)
{
    RealDocument d;
    d.extractor = std::make_unique<AIExtractor>(pdf);
    d.colors = std::make_unique<ColorExtractor>(d.extractor->doc);
    for (const auto &[key, bucket] : d.colors->colors)
        if (key.rfind("Fill", 0) == 0)
            d.fills.push_back(key);
    return d;
}

Json color_group(const std::string &name, const std::vector<std::string> &inks)
{
    Json entries = Json::array();
    for (const auto &ink : inks)
        entries.push_back(Json{{"id", ink}, {"name", ink}, {"type", "Color"}});
    return Json{{"name", name}, {"layers", entries}};
}

RecordPtr make_product(const QString &name, const QString &obj, const Json &groups)
{
    RecordPtr p = make_product_record(product_id_from_name(name), name, obj, {});
    (*p)["shader_groups"] = groups;
    return p;
}

struct Progress
{
    std::mutex m;
    std::vector<std::pair<QString, int>> events;
    ProgressCallback callback()
    {
        return [this](const QString &msg, int pct) {
            std::lock_guard lock(m);
            events.emplace_back(msg, pct);
        };
    }
};

// Throws from the Nth base texture on: a product whose export fails.
class FailingDocument : public ExtractorExportDocument
{
public:
    FailingDocument(AIExtractor &e, ColorExtractor &c, int fail_at)
        : ExtractorExportDocument(e, c), _fail_at(fail_at)
    {}
    void export_base_texture(const std::optional<NormRect> &roi, int res, const QString &path,
                             const QString &type) override
    {
        if (++_calls >= _fail_at)
            throw Error("render failed on purpose");
        ExtractorExportDocument::export_base_texture(roi, res, path, type);
    }

private:
    int _fail_at;
    int _calls = 0;
};

const char *kProductFiles[] = {"textures/base.png", "source.obj",        "source_geo.usda",
                               "scene.usda",        "Label_Shader.mtlx", "Label_Recipe.json"};

} // namespace

TEST(UniversalExport, OutputAndBatchFolderNames)
{
    EXPECT_EQ(universal_output_dir(QStringLiteral("/p/Proj"), QStringLiteral("/d/label.ai")),
              QStringLiteral("/p/Proj/USD"));
    EXPECT_EQ(universal_output_dir({}, QStringLiteral("/d/label.ai")), QStringLiteral("/d/Zentile_Output/USD"));
    EXPECT_EQ(universal_output_dir({}, {}), QString());
    EXPECT_EQ(universal_batch_name(QDateTime(QDate(2024, 3, 1), QTime(12, 0, 5))),
              QStringLiteral("Universal_20240301_120005"));

    const Json m = batch_manifest({QStringLiteral("Jar"), QStringLiteral("Jar_2")},
                                  QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    JsonFormat fmt;
    fmt.indent = 2;
    fmt.ensure_ascii = false;
    EXPECT_EQ(json_dumps(m, fmt), R"({
  "zentile_batch": true,
  "version": "1.0",
  "export_date": "2024-01-02T03:04:05",
  "asset_count": 2,
  "assets": [
    {
      "name": "Jar",
      "recipe_path": "./Jar/Label_Recipe.json",
      "obj_path": "./Jar/source.obj"
    },
    {
      "name": "Jar_2",
      "recipe_path": "./Jar_2/Label_Recipe.json",
      "obj_path": "./Jar_2/source.obj"
    }
  ]
})");
}

TEST(UniversalExport, ThreeRealProductsWithCollidingNames)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(bottle, "obj/shop_bottle.obj");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    RealDocument doc = open_label(pdf);
    ASSERT_GE(doc.fills.size(), 2u);

    const Json groups = Json::array(
        {color_group("Gold Foil", {doc.fills[0]}), color_group("Ink", {doc.fills[1]})});
    RecordList products = {make_product(QStringLiteral("Bottle A"), bottle, groups),
                           make_product(QStringLiteral("Bottle/A"), bottle, groups),
                           make_product(QStringLiteral("Carton"), carton, Json::array({groups[0]}))};
    (*products[0])["selected_groups"] = Json::array({"Lahev_A_01"});
    (*products[0])["roi"] = Json::array({0.1, 0.1, 0.8, 0.8});

    const QString batch = test_output_dir() + QStringLiteral("/USD/Universal_20240301_120000");
    StudioExportContext ctx;
    ctx.resolution = 256;
    ctx.current_index = 2;
    ctx.live_layers = Json::parse(
        R"({"Gold Foil": {"enabled": true, "metallic": 1.0, "diffuse": [212, 175, 55]},
                                      "__base__": {"enabled": true, "diffuse": [30, 30, 30]}})");
    ctx.live_layers["Gold Foil"]["group"] = groups[0];
    auto jobs = build_product_exports(products, ctx, batch);

    ExtractorExportDocument document(*doc.extractor, *doc.colors);
    Progress progress;
    std::vector<std::string> log;
    set_log_sink([&](const std::string &l) { log.push_back(l); });
    const BatchRunResult r = run_export_batch(document, jobs, batch, {}, progress.callback());
    set_log_sink({});

    EXPECT_EQ(r.batch_dir, batch);
    EXPECT_TRUE(r.batch_error.isEmpty()) << u8(r.batch_error);
    const QStringList folders = {QStringLiteral("Bottle_A"), QStringLiteral("Bottle_A_2"),
                                 QStringLiteral("Carton")};
    for (const QString &f : folders)
        for (const char *file : kProductFiles) {
            SCOPED_TRACE(u8(f) + "/" + file);
            EXPECT_TRUE(QFileInfo(batch + QLatin1Char('/') + f + QLatin1Char('/') + QString::fromLatin1(file))
                            .isFile());
        }
    EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Bottle_A/extras.obj")).isFile())
        << "groups outside the selection";
    EXPECT_FALSE(QFileInfo::exists(batch + QStringLiteral("/Bottle_A_2/extras.obj")));
    EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Bottle_A/textures/mask_Gold_Foil.png")).isFile());
    EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Bottle_A_2/textures/mask_Ink.png")).isFile());
    EXPECT_FALSE(QFileInfo::exists(batch + QStringLiteral("/Carton/textures/mask_Ink.png")));

    const std::string text = read_text(batch + QStringLiteral("/Zentile_Batch.json"));
    EXPECT_EQ(text.rfind("{\n  \"zentile_batch\": true,\n  \"version\": \"1.0\",\n  \"export_date\": \"", 0),
              0u);
    EXPECT_NE(text.back(), '\n');
    const Json b = Json::parse(text);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                    .match(qs(b["export_date"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(b["asset_count"], 3);
    ASSERT_EQ(b["assets"].size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string f = u8(folders[i]);
        EXPECT_EQ(b["assets"][i]["name"], f);
        EXPECT_EQ(b["assets"][i]["recipe_path"], "./" + f + "/Label_Recipe.json");
        EXPECT_EQ(b["assets"][i]["obj_path"], "./" + f + "/source.obj");
    }
    const Json recipe = read_json_file(batch + QStringLiteral("/Bottle_A_2/Label_Recipe.json"));
    EXPECT_EQ(recipe["name"], "Bottle/A") << "the recipe keeps the product's own name";
    const Json carton_recipe = read_json_file(batch + QStringLiteral("/Carton/Label_Recipe.json"));
    ASSERT_EQ(carton_recipe["layers"].size(), 1u);
    EXPECT_EQ(carton_recipe["layers"][0]["metallic"], 1.0) << "the current product exports its live layers";

    // Progress: the share starts, monotone, 100 at the end.
    int last = -1;
    std::vector<int> starts;
    for (const auto &[msg, pct] : progress.events) {
        if (msg.startsWith(QStringLiteral("Exporting: ")))
            starts.push_back(pct);
        if (pct < 0)
            continue;
        EXPECT_GE(pct, last) << u8(msg);
        last = pct;
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(progress.events.front().first, QStringLiteral("Exporting: Bottle A (1/3)..."));
    EXPECT_EQ(progress.events.back(), std::make_pair(QStringLiteral("Export complete!"), 100));
    EXPECT_TRUE(std::any_of(progress.events.begin(), progress.events.end(), [](const auto &e) {
        return e.second < 0;
    })) << "messages without a percent pass through as -1";
}

TEST(UniversalExport, BatchFileFailureAndProductFailure)
{
    ZT_SHARED_FIXTURE(pdf, "pdf/beer_brand_label.ai");
    ZT_SHARED_FIXTURE(carton, "obj/milk_carton.obj");
    RealDocument doc = open_label(pdf);
    ASSERT_FALSE(doc.fills.empty());
    const Json groups = Json::array({color_group("Ink", {doc.fills[0]})});
    RecordList products = {make_product(QStringLiteral("One"), carton, groups),
                           make_product(QStringLiteral("Two"), carton, groups)};
    StudioExportContext ctx;
    ctx.resolution = 128;
    const QString root = test_output_dir();

    {
        SCOPED_TRACE("the batch file cannot be written");
        const QString batch = root + QStringLiteral("/a/Universal_1");
        ASSERT_TRUE(QDir().mkpath(batch + QStringLiteral("/Zentile_Batch.json"))); // a folder in its place
        ExtractorExportDocument document(*doc.extractor, *doc.colors);
        Progress progress;
        std::vector<std::string> log;
        set_log_sink([&](const std::string &l) { log.push_back(l); });
        const BatchRunResult r = run_export_batch(document, build_product_exports(products, ctx, batch), batch,
                                                  {}, progress.callback());
        set_log_sink({});
        EXPECT_FALSE(r.batch_error.isEmpty());
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
            return l.rfind("[ZT EXPORT] batch manifest error: ", 0) == 0;
        }));
        EXPECT_EQ(progress.events.back(), std::make_pair(QStringLiteral("Export complete!"), 100));
        EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/Two/Label_Recipe.json")).isFile());
    }
    {
        SCOPED_TRACE("the second product fails");
        const QString batch = root + QStringLiteral("/b/Universal_2");
        FailingDocument document(*doc.extractor, *doc.colors, 2);
        Progress progress;
        EXPECT_THROW((void)run_export_batch(document, build_product_exports(products, ctx, batch), batch, {},
                                            progress.callback()),
                     Error);
        EXPECT_TRUE(QFileInfo(batch + QStringLiteral("/One/Label_Recipe.json")).isFile())
            << "earlier folders stay";
        EXPECT_FALSE(QFileInfo::exists(batch + QStringLiteral("/Zentile_Batch.json")));
        EXPECT_NE(progress.events.back().first, QStringLiteral("Export complete!"));
    }
}
