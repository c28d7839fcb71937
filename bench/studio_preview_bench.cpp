// Preparing the shader studio's preview for 6 groups (preview masks at 72 dpi plus
// the six 1024 x 1024 maps, written), against the floor: MuPDF rendering the six
// members' masks alone.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/member_masks.h"
#include "core/raster/raster_rules.h"
#include "ui/studio/preview_maps.h"
#include "ui/studio/preview_masks.h"
#include "ui/studio/studio_layer_model.h"

#include "../tests/support/pdf_builder.h"
#include "bench_timing.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace zentile;

namespace {

constexpr int kGroups = 6;

// An A4 page with 6 inks, each a few filled shapes in its own colour, saved at path.
void write_page_with_inks(const QString &path)
{
    test::PdfBuilder b;
    std::string content;
    for (int i = 0; i < kGroups; ++i) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.3f %.3f %.3f rg %d %d 160 110 re f %d %d m %d %d l %d %d l h f\n",
                      (i % 3) / 2.0, ((i + 1) % 3) / 2.0, (i % 2) * 1.0, 30 + (i % 3) * 180, 60 + (i / 3) * 380,
                      50 + (i % 3) * 180, 220 + (i / 3) * 380, 190 + (i % 3) * 180, 250 + (i / 3) * 380,
                      120 + (i % 3) * 180, 400 + (i / 3) * 300);
        content += buf;
    }
    test::PdfPageSpec page;
    page.width = 595;
    page.height = 842;
    page.content = content;
    b.add_page(page);
    b.save(path);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString pdf = tmp.filePath(QStringLiteral("inks.pdf"));
    write_page_with_inks(pdf);
    AIExtractor extractor(pdf);
    ColorExtractor colors(extractor.doc);
    ExtractorExportDocument doc(extractor, colors);

    Json groups = Json::array();
    int n = 0;
    for (const auto &[key, bucket] : colors.colors) {
        groups.push_back(Json{{"name", "Group " + std::to_string(++n)},
                              {"layers", Json::array({Json{{"id", key}, {"name", key}, {"type", "Color"}}})}});
    }
    const QString masks_dir = tmp.filePath(QStringLiteral("masks"));
    const QString maps_dir = tmp.filePath(QStringLiteral("maps"));
    QDir().mkpath(masks_dir);
    QDir().mkpath(maps_dir);
    const CropSpec crop{NormRect{0.05, 0.05, 0.9, 0.9}, {}};

    const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    const double floor_ms = bench::best_ms(runs, [&] {
        for (const auto &[key, bucket] : colors.colors)
            (void)render_color_mask(colors, key, kStudioPreviewMaskDpi);
    });
    StudioLayerModel model;
    const double masks_ms = bench::best_ms(runs, [&] {
        model.clear();
        model.set_groups(groups, {}, {});
        generate_preview_masks(model, doc, crop, masks_dir);
    });
    const double maps_ms = bench::best_ms(runs, [&] {
        const PreviewMaps maps = compose_preview_maps(model, QString(), kPreviewMapSize, false);
        (void)write_preview_maps(maps, maps_dir, kPreviewMapSize);
    });
    PreviewMaps composed;
    const double compose_ms = bench::best_ms(runs, [&] {
        composed = compose_preview_maps(model, QString(), kPreviewMapSize, false);
    });
    const double write_ms = bench::best_ms(runs, [&] {
        (void)write_preview_maps(composed, maps_dir, kPreviewMapSize);
    });
    std::printf("studio preview of %d groups (one ink each), A4 at 72 dpi, maps %d x %d (best of %d)\n",
                int(groups.size()), kPreviewMapSize, kPreviewMapSize, runs);
    std::printf("  render member masks alone (floor): %8.1f ms\n", floor_ms);
    std::printf("  preview masks (+ base crop):      %8.1f ms   ratio to floor %.2f\n", masks_ms,
                masks_ms / floor_ms);
    std::printf("  six maps composed and written:    %8.1f ms   ratio to floor %.2f\n", maps_ms,
                maps_ms / floor_ms);
    std::printf("    of which composing:             %8.1f ms, PNG writing %.1f ms\n", compose_ms, write_ms);
    std::printf("  whole preparation:                %8.1f ms   ratio to floor %.2f\n", masks_ms + maps_ms,
                (masks_ms + maps_ms) / floor_ms);
    return 0;
}
