// One product exported at 2048 and 4096 with 6 shader groups, against its floor:
// the renders of the distinct members (over their boxes, as the export draws them)
// and the base texture plus one encode of the output images at our PNG settings on
// one thread, in turn with the export. Also the peak memory as a multiple of one full
// page canvas (RGBA at the mask resolution).

#include "core/util/memory.h"
#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "core/export/extractor_export_document.h"
#include "core/export/pbr_export.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_ops.h"
#include "core/raster/png_encoder.h"
#include "core/util/parallel_for.h"
#include "core/raster/raster_rules.h"
#include "core/util/log.h"

#include "../tests/support/pdf_builder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

using namespace zentile;

namespace {

constexpr double kPageW = 600.0, kPageH = 300.0;

// Twelve inks in bands (or each over the whole page, `wide`), a text line, two images.
QString build_pdf(const QString &path, bool wide)
{
    test::PdfBuilder b;
    const int font = b.add_font("Helvetica");
    const int im1 = b.add_image(64, 64, 200, 100, 50);
    const int im2 = b.add_image(32, 48, 20, 120, 220);
    test::PdfPageSpec page;
    page.width = kPageW;
    page.height = kPageH;
    std::string c;
    for (int i = 0; i < 12; ++i) {
        const double r = (i % 3) / 2.0, g = ((i / 3) % 2) * 0.8, bl = (i % 4) / 3.0;
        char line[200];
        if (wide)
            std::snprintf(line, sizeof line, "%.2f %.2f %.2f rg %d %d %d %d re f\n", r, g, bl, 2 + i, 2 + i,
                          int(kPageW) - 4 - 2 * i, int(kPageH) - 4 - 2 * i);
        else
            std::snprintf(line, sizeof line,
                          "%.2f %.2f %.2f rg %d 20 40 260 re f %d 60 m %d 250 l %d 120 l h f\n", r, g, bl,
                          10 + i * 48, 15 + i * 48, 40 + i * 48, 50 + i * 48);
        c += line;
    }
    c += "q 120 0 0 80 60 200 cm /Im1 Do Q\nq 60 0 0 90 400 190 cm /Im2 Do Q\n";
    c += "BT /F1 28 Tf 0 0 0 rg 150 140 Td (ZENTILE LABEL 2048) Tj ET\n";
    page.content = c;
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", im1}, {"Im2", im2}};
    b.add_page(page);
    return b.save(path);
}

long status_kb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

void reset_peak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

Json make_layers(const ColorExtractor &colors)
{
    std::vector<std::string> inks;
    for (const auto &[key, bucket] : colors.colors)
        if (key.rfind("Fill", 0) == 0)
            inks.push_back(key);
    std::vector<std::string> elements;
    for (const auto &e : colors.elements)
        if (e->type == "image" || e->type == "text")
            elements.push_back(e->id);
    Json layers = Json::array();
    for (int g = 0; g < 6; ++g) {
        Json entries = Json::array();
        for (size_t k = size_t(g); k < inks.size(); k += 6)
            entries.push_back(Json{{"id", inks[k]}, {"name", inks[k]}, {"type", "Color"}});
        if (g < int(elements.size()))
            entries.push_back(
                Json{{"id", elements[size_t(g)]}, {"name", elements[size_t(g)]}, {"type", "Element"}});
        if (g % 2 == 1)
            entries.push_back(Json{{"id", "shape_0000000" + std::to_string(g)},
                                   {"name", "Custom Shape (rect)"},
                                   {"type", "Shape"},
                                   {"shape_data", Json{{"type", "rect"},
                                                       {"x0", 0.1},
                                                       {"y0", 0.1},
                                                       {"x1", 0.4},
                                                       {"y1", 0.6},
                                                       {"fading", 0.0},
                                                       {"blend_mode", g == 3 ? "subtract" : "add"}}}});
        const std::string name = "Group " + std::to_string(g + 1);
        Json layer{{"name", name}, {"metallic", 0.0}, {"roughness", 0.2}, {"opacity", g == 5 ? 0.5 : 1.0}};
        layer["group"] = Json{{"name", name}, {"layers", entries}};
        layers.push_back(layer);
    }
    return layers;
}

// The floor: the base render, each distinct member rendered once in memory by the
// renderer the export calls (over the member's box), and one encode of every image
// the export leaves in textures/ with our PNG settings on one thread.
struct Floor
{
    double renders_ms = 0.0;
    double encode_ms = 0.0;
    [[nodiscard]] double ms() const { return renders_ms + encode_ms; }
};

Floor floor_ms(ExtractorExportDocument &doc, AIExtractor &ex, const Json &layers, int res,
               const QString &textures)
{
    const PageSize page = doc.page_size();
    const int mask_dpi = export_mask_dpi(res, page, std::nullopt);
    std::vector<QImage> outputs;
    for (const QString &f : QDir(textures).entryList({QStringLiteral("*.png")}))
        outputs.emplace_back(textures + QLatin1Char('/') + f);
    QElapsedTimer t;
    t.start();
    (void)render_page(*ex.doc, export_base_dpi(res, page, std::nullopt), false);
    std::set<std::string> seen;
    for (const Json &l : layers) {
        QStringList batch;
        for (const Json &e : l["group"]["layers"]) {
            const std::string type = e["type"], id = e["id"];
            if (type == "Element")
                batch << QString::fromStdString(id);
            else if (type == "Color" && seen.insert(id).second)
                (void)doc.render_color_mask_part(QString::fromStdString(id), mask_dpi);
        }
        if (!batch.isEmpty())
            (void)doc.render_elements_batch_part(batch, mask_dpi);
    }
    Floor f;
    f.renders_ms = t.nsecsElapsed() / 1e6;
    t.restart();
    {
        const OneThreadBands one;
        for (const QImage &img : outputs)
            (void)encode_png(img);
    }
    f.encode_ms = t.nsecsElapsed() / 1e6;
    return f;
}

// The document as it was before members were drawn over their boxes: whole-page
// member renders (the same files and masks).
class WholeMemberDocument : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    PlacedImage render_elements_batch_part(const QStringList &ids, int dpi) override
    {
        return ExportDocument::render_elements_batch_part(ids, dpi);
    }
    PlacedImage render_color_mask_part(const QString &color_key, int dpi) override
    {
        return ExportDocument::render_color_mask_part(color_key, dpi);
    }
};

} // namespace

int main(int argc, char **argv)
{
    zentile::return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    static QElapsedTimer trace;
    trace.start();
    const bool tracing = qEnvironmentVariableIsSet("ZT_BENCH_TRACE");
    set_log_sink([tracing](const std::string &line) {
        if (tracing)
            std::printf("%8lld ms %7.1f MB %s\n", trace.elapsed(), status_kb("VmRSS:") / 1024.0, line.c_str());
    });
    QTemporaryDir tmp;
    // ZT_BENCH_WIDE_INKS=1: every ink covers the page, the export's largest members
    const bool wide = qEnvironmentVariableIntValue("ZT_BENCH_WIDE_INKS") > 0;
    const QString pdf = build_pdf(tmp.path() + QStringLiteral("/label.pdf"), wide);
    AIExtractor ex(pdf);
    ColorExtractor colors(ex.doc);
    ExtractorExportDocument doc(ex, colors);
    WholeMemberDocument whole_doc(ex, colors);
    std::printf("export_bench: page %.0fx%.0f pt, 6 groups, %zu inks%s\n", kPageW, kPageH, colors.colors.size(),
                wide ? ", each over the whole page" : "");
    {
        // one export first, so that what a process sets up once is not counted
        Json layers = make_layers(colors);
        PbrExportOptions o;
        o.res_val = 2048;
        o.scene_dir_override = tmp.path() + QStringLiteral("/warm");
        export_pbr_scene_v2(doc, layers, o);
    }
    if (const int only = qEnvironmentVariableIntValue("ZT_BENCH_PROFILE"); only > 0) {
        // exports alone at one resolution, for a profiler
        for (int round = 0; round < 5; ++round) {
            Json layers = make_layers(colors);
            PbrExportOptions o;
            o.res_val = only;
            o.scene_dir_override = tmp.path() + QStringLiteral("/prof");
            export_pbr_scene_v2(doc, layers, o);
        }
        return 0;
    }
    // Export and floor in turn, rounds times at each resolution.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    for (int res : {2048, 4096}) {
        double best_export = 1e300, best_floor = 1e300, best_whole = 1e300, whole_peak_canvases = 0.0,
               peak_canvases = 0.0, peak_mb = 0.0, left_mb = -1e300;
        QSize canvas;
        for (int round = 0; round < rounds; ++round) {
            Json layers = make_layers(colors);
            PbrExportOptions o;
            o.res_val = res;
            o.scene_dir_override = tmp.path() + QStringLiteral("/P") + QString::number(res);
            const long rss_before = status_kb("VmRSS:");
            reset_peak();
            QElapsedTimer t;
            t.start();
            export_pbr_scene_v2(doc, layers, o);
            const double export_ms = t.nsecsElapsed() / 1e6;
            const long peak = status_kb("VmHWM:");
            left_mb = std::max(left_mb, (status_kb("VmRSS:") - rss_before) / 1024.0);
            canvas = page_canvas_size(doc.page_size(), export_mask_dpi(res, doc.page_size(), std::nullopt));
            const double canvas_kb = double(canvas.width()) * canvas.height() * 4 / 1024.0;
            const Floor floor = floor_ms(doc, ex, layers, res,
                                         o.scene_dir_override + QStringLiteral("/textures"));
            const double fl = floor.ms();
            Json whole_layers = make_layers(colors);
            o.scene_dir_override = tmp.path() + QStringLiteral("/W") + QString::number(res);
            const long whole_before = status_kb("VmRSS:");
            reset_peak();
            t.restart();
            export_pbr_scene_v2(whole_doc, whole_layers, o);
            const double whole_ms = t.nsecsElapsed() / 1e6;
            whole_peak_canvases = std::max(whole_peak_canvases,
                                           (status_kb("VmHWM:") - whole_before) / canvas_kb);
            best_whole = std::min(best_whole, whole_ms);
            std::printf(
                "  res %d round %d: export %.0f ms, floor %.0f ms (renders %.0f + encode %.0f), ratio %.2f; "
                "whole-page members %.0f ms\n",
                res, round, export_ms, fl, floor.renders_ms, floor.encode_ms, export_ms / fl, whole_ms);
            best_export = std::min(best_export, export_ms);
            best_floor = std::min(best_floor, fl);
            peak_mb = std::max(peak_mb, (peak - rss_before) / 1024.0);
            peak_canvases = std::max(peak_canvases, (peak - rss_before) / canvas_kb);
        }
        double load[3] = {0, 0, 0};
        (void)getloadavg(load, 3);
        std::printf(
            "res %d: export %.0f ms, floor %.0f ms (base and member renders + one-thread encode at our settings), "
            "ratio %.2f (best of %d, load %.1f); peak +%.1f MB = %.1f x one RGBA canvas %dx%d, "
            "left after the export +%.1f MB; with whole-page members %.0f ms, ratio %.2f, peak %.1f canvases\n",
            res, best_export, best_floor, best_export / best_floor, rounds, load[0], peak_mb, peak_canvases,
            canvas.width(), canvas.height(), left_mb, best_whole, best_whole / best_floor, whole_peak_canvases);
    }
    return 0;
}
