// The combined group preview of 20 ink members at the preview resolution, and the
// mask-only textures of one product (two groups of 10 inks) at 4096, each against the
// floor: the same member renders (and, for the textures, the base page render) alone.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/mask_only_textures.h"
#include "core/raster/raster_rules.h"
#include "core/raster/temp_names.h"

#include "../tests/support/pdf_builder.h"
#include "bench_timing.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace zentile;

namespace {

constexpr int kInks = 20;

// A4 with 20 inks: a grid of filled rectangles and one stroked ring per ink.
QString write_document(const QString &path)
{
    test::PdfBuilder b;
    std::string content;
    for (int i = 0; i < kInks; ++i) {
        const int col = i % 4, row = i / 4;
        char buf[256];
        std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f rg %.2f %.2f %.2f RG 4 w %d %d 110 120 re f %d %d 60 60 re S\n",
                      (i * 37 % 100) / 100.0, (i * 59 % 100) / 100.0, (i * 83 % 100) / 100.0,
                      (i * 37 % 100) / 100.0, (i * 59 % 100) / 100.0, (i * 83 % 100) / 100.0, 30 + col * 140,
                      30 + row * 160, 55 + col * 140, 60 + row * 160);
        content += buf;
    }
    test::PdfPageSpec page;
    page.width = 595;
    page.height = 842;
    page.content = content;
    b.add_page(page);
    return b.save(path);
}

Json ink_entries(const ColorExtractor &ce, int from, int to)
{
    Json entries = Json::array();
    int i = 0;
    for (const auto &[key, bucket] : ce.colors) {
        if (i >= from && i < to)
            entries.push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
        ++i;
    }
    return entries;
}

double members_alone_ms(ExportDocument &doc, const Json &entries, int dpi, const QString &dir)
{
    return bench::best_ms(3, [&] {
        for (const Json &e : entries)
            (void)doc.export_color_mask(QString::fromStdString(e["id"].get<std::string>()),
                                        dir + QLatin1Char('/') +
                                            temp_mask_name(QStringLiteral("floor_"),
                                                           QString::fromStdString(e["id"].get<std::string>())),
                                        dpi);
    });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    AIExtractor extractor(write_document(tmp.filePath(QStringLiteral("inks.pdf"))));
    ColorExtractor colors(extractor.doc);
    ExtractorExportDocument doc(extractor, colors);
    const PageSize page = doc.page_size();
    const Json all = ink_entries(colors, 0, kInks);

    // Combined preview.
    const int preview_dpi = combined_preview_dpi(page);
    const double preview_floor = members_alone_ms(doc, all, preview_dpi, tmp.path());
    const Json group{{"name", "All"}, {"layers", all}};
    const double preview_ms =
        bench::best_ms(3, [&] { (void)render_combined_preview(doc, group, QStringLiteral("All"), {}, {}); });
    std::printf("combined preview of %d inks at %d dpi, canvas %dx%d (best of 3)\n", int(all.size()), preview_dpi,
                combined_preview_canvas(page).width(), combined_preview_canvas(page).height());
    std::printf("  member renders alone (floor): %9.1f ms\n", preview_floor);
    std::printf("  combined preview:             %9.1f ms   ratio %.3f\n", preview_ms, preview_ms / preview_floor);

    // Mask-only textures at 4096.
    MaskOnlyJob job;
    job.textures_dir = tmp.filePath(QStringLiteral("Textures"));
    QDir().mkpath(job.textures_dir);
    job.res = 4096;
    MaskOnlyProduct product;
    product.name = QStringLiteral("Bottle");
    product.shader_groups = Json::array({Json{{"name", "A"}, {"layers", ink_entries(colors, 0, kInks / 2)}},
                                         Json{{"name", "B"}, {"layers", ink_entries(colors, kInks / 2, kInks)}}});
    job.products.push_back(product);
    const int dpi = export_mask_dpi(job.res, page, std::nullopt);
    const double base_ms = bench::best_ms(3, [&] { (void)doc.render_page_rgb(dpi); });
    const double textures_floor = base_ms + members_alone_ms(doc, all, dpi, tmp.path());
    const double textures_ms = bench::best_ms(3, [&] { write_mask_only_textures(doc, job, {}); });
    std::printf("mask-only textures at %d (%d dpi, 2 groups of %d inks; best of 3)\n", job.res, dpi, kInks / 2);
    std::printf("  page render + member renders alone (floor): %9.1f ms\n", textures_floor);
    std::printf("  mask-only textures:                         %9.1f ms   ratio %.3f\n", textures_ms,
                textures_ms / textures_floor);
    return 0;
}
