// The universal export of three products at 2048 (the real beer label, the bottle
// model twice with colliding names, the carton), against its floor: the sum of
// the same three products exported one by one. Prints both and their ratio; each
// side is the best of a few rounds.

#include "core/util/memory.h"
#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/export_adapter.h"
#include "core/export/extractor_export_document.h"
#include "core/export/universal_export.h"
#include "core/project/product_record.h"
#include "core/util/log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace zentile;

namespace {

Json color_group(const std::string &name, const std::vector<std::string> &inks)
{
    Json entries = Json::array();
    for (const auto &ink : inks)
        entries.push_back(Json{{"id", ink}, {"name", ink}, {"type", "Color"}});
    return Json{{"name", name}, {"layers", entries}};
}

} // namespace

int main(int argc, char **argv)
{
    zentile::return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    const QString fixtures = QStringLiteral(ZENTILE_SHARED_FIXTURES_DIR);
    const QString pdf = fixtures + QStringLiteral("/pdf/beer_brand_label.ai");
    const QString bottle = fixtures + QStringLiteral("/obj/shop_bottle.obj");
    const QString carton = fixtures + QStringLiteral("/obj/milk_carton.obj");
    if (!QFileInfo::exists(pdf) || !QFileInfo::exists(bottle) || !QFileInfo::exists(carton)) {
        std::printf("universal_export_bench: shared fixtures absent (%s), nothing measured\n",
                    qPrintable(fixtures));
        return 0;
    }
    AIExtractor extractor(pdf);
    ColorExtractor colors(extractor.doc);
    std::vector<std::string> fills;
    for (const auto &[key, bucket] : colors.colors)
        if (key.rfind("Fill", 0) == 0)
            fills.push_back(key);
    if (fills.size() < 4) {
        std::printf("universal_export_bench: the label has too few inks\n");
        return 1;
    }
    const Json groups = Json::array({color_group("Gold Foil", {fills[0], fills[1]}),
                                     color_group("Ink", {fills[2]}), color_group("Varnish", {fills[3]})});
    RecordList products;
    for (const auto &[name, obj] :
         {std::pair{QStringLiteral("Bottle A"), bottle}, std::pair{QStringLiteral("Bottle/A"), bottle},
          std::pair{QStringLiteral("Carton"), carton}}) {
        RecordPtr p = make_product_record(product_id_from_name(name), name, obj, {});
        (*p)["shader_groups"] = groups;
        products.push_back(p);
    }
    StudioExportContext ctx;
    ctx.resolution = 2048;
    ExtractorExportDocument document(extractor, colors);
    QTemporaryDir tmp;

    double best_batch = 1e300, best_singles = 1e300;
    for (int round = 0; round < 3; ++round) {
        const QString singles_dir = tmp.path() + QStringLiteral("/S") + QString::number(round);
        double singles = 0;
        for (ProductExport &job : build_product_exports(products, ctx, singles_dir)) {
            QDir().mkpath(job.options.scene_dir_override);
            QElapsedTimer t;
            t.start();
            export_pbr_scene_v2(document, job.layers_for_export, job.options);
            singles += t.nsecsElapsed() / 1e6;
        }
        const QString batch_dir = tmp.path() + QStringLiteral("/B") + QString::number(round);
        QElapsedTimer t;
        t.start();
        (void)run_export_batch(document, build_product_exports(products, ctx, batch_dir), batch_dir, {}, {});
        const double batch = t.nsecsElapsed() / 1e6;
        best_batch = std::min(best_batch, batch);
        best_singles = std::min(best_singles, singles);
        std::printf("round %d: universal %.0f ms, three single exports %.0f ms\n", round, batch, singles);
    }
    std::printf(
        "universal export of 3 products at 2048: %.0f ms; sum of 3 single exports: %.0f ms; ratio %.3f\n",
        best_batch, best_singles, best_batch / best_singles);
    return 0;
}
