// One product exported at 2048 and 4096 with 6 shader groups, against its floor:
// the MuPDF renders of the distinct members and the base texture plus the PNG
// encoding of the output images. Also the peak memory as a multiple of one full
// page canvas (RGBA at the mask resolution).

#include "core/util/memory.h"
#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/page_elements.h"
#include "core/export/extractor_export_document.h"
#include "core/export/pbr_export.h"
#include "core/pdf/pdf_document.h"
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

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

using namespace zentile;

namespace {

constexpr double kPageW = 600.0, kPageH = 300.0;

// Twelve inks in bands, a text line, two images.
QString build_pdf(const QString &path)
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
        std::snprintf(line, sizeof line, "%.2f %.2f %.2f rg %d 20 40 260 re f %d 60 m %d 250 l %d 120 l h f\n", r, g,
                      bl, 10 + i * 48, 15 + i * 48, 40 + i * 48, 50 + i * 48);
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
            entries.push_back(Json{{"id", elements[size_t(g)]}, {"name", elements[size_t(g)]}, {"type", "Element"}});
        if (g % 2 == 1)
            entries.push_back(Json{{"id", "shape_0000000" + std::to_string(g)},
                                   {"name", "Custom Shape (rect)"},
                                   {"type", "Shape"},
                                   {"shape_data", Json{{"type", "rect"}, {"x0", 0.1}, {"y0", 0.1}, {"x1", 0.4},
                                                       {"y1", 0.6}, {"fading", 0.0},
                                                       {"blend_mode", g == 3 ? "subtract" : "add"}}}});
        const std::string name = "Group " + std::to_string(g + 1);
        Json layer{{"name", name}, {"metallic", 0.0}, {"roughness", 0.2}, {"opacity", g == 5 ? 0.5 : 1.0}};
        layer["group"] = Json{{"name", name}, {"layers", entries}};
        layers.push_back(layer);
    }
    return layers;
}

// The floor: each distinct member rendered once, the base render, and the PNG
// encoding of every image the export leaves in textures/.
double floor_ms(ExtractorExportDocument &doc, AIExtractor &ex, const Json &layers, int res, const QString &tmp,
                const QString &textures)
{
    const PageSize page = doc.page_size();
    const int mask_dpi = export_mask_dpi(res, page, std::nullopt);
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
                doc.export_color_mask(QString::fromStdString(id), tmp + QStringLiteral("/ink.png"), mask_dpi);
        }
        if (!batch.isEmpty())
            doc.export_elements_batch_mask(batch, tmp + QStringLiteral("/batch.png"), mask_dpi);
    }
    const qint64 render_ns = t.nsecsElapsed();
    qint64 encode_ns = 0;
    for (const QString &f : QDir(textures).entryList({QStringLiteral("*.png")})) {
        const QImage img(textures + QLatin1Char('/') + f);
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QElapsedTimer e;
        e.start();
        img.save(&buf, "PNG");
        encode_ns += e.nsecsElapsed();
    }
    return (render_ns + encode_ns) / 1e6;
}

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
            std::printf("%8lld ms %s\n", trace.elapsed(), line.c_str());
    });
    QTemporaryDir tmp;
    const QString pdf = build_pdf(tmp.path() + QStringLiteral("/label.pdf"));
    AIExtractor ex(pdf);
    ColorExtractor colors(ex.doc);
    ExtractorExportDocument doc(ex, colors);
    std::printf("export_bench: page %.0fx%.0f pt, 6 groups, %zu inks\n", kPageW, kPageH, colors.colors.size());
    for (int res : {2048, 4096}) {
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
        const QSize canvas = page_canvas_size(doc.page_size(), export_mask_dpi(res, doc.page_size(), std::nullopt));
        const double canvas_kb = double(canvas.width()) * canvas.height() * 4 / 1024.0;
        const double fl = floor_ms(doc, ex, layers, res, tmp.path(), o.scene_dir_override + QStringLiteral("/textures"));
        std::printf("res %d: export %.0f ms, floor %.0f ms (renders + PNG encoding), ratio %.2f; "
                    "peak +%.1f MB = %.1f x one RGBA canvas %dx%d (%.1f MB)\n",
                    res, export_ms, fl, export_ms / fl, (peak - rss_before) / 1024.0, (peak - rss_before) / canvas_kb,
                    canvas.width(), canvas.height(), canvas_kb / 1024.0);
    }
    return 0;
}
