// Preparing the shader studio's preview masks (the base crop and three groups of a
// 1200-path, 150-ink label at 72 dpi) against its floor: the page renders that work
// needs, MuPDF drawing the page once at the base crop's resolution and once per group
// at 72 dpi (each group's members in one pass). Ours first with nothing kept (a new
// document's cache), then after one group changes (an ink added to it).
// Each round runs floor and ours in turn, under the application's allocator setting.
// The six 1024 x 1024 maps composed from the masks are timed apart: no page render
// stands for them.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/member_cache.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/raster_rules.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "ui/studio/preview_maps.h"
#include "ui/studio/preview_masks.h"
#include "ui/studio/studio_layer_model.h"

#include "../tests/support/pdf_builder.h"
#include "bench_timing.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace zentile;

namespace {

constexpr int kGroups = 3;

// The inks dealt into kGroups groups; the first ink joins the first group only once
// `added`.
Json groups_of(const ColorExtractor &colors, bool added)
{
    Json groups = Json::array();
    for (int g = 0; g < kGroups; ++g)
        groups.push_back(Json{{"name", "Group " + std::to_string(g + 1)}, {"layers", Json::array()}});
    int i = 0;
    for (const auto &[key, bucket] : colors.colors) {
        const int g = i++ % kGroups;
        if (!added && i == 1)
            continue;
        groups[std::size_t(g)]["layers"].push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
    }
    return groups;
}

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    QTemporaryDir tmp;
    const QString pdf = test::write_many_ink_label(tmp.filePath(QStringLiteral("label.pdf")));
    const QString masks_dir = tmp.filePath(QStringLiteral("masks"));
    const QString maps_dir = tmp.filePath(QStringLiteral("maps"));
    QDir().mkpath(masks_dir);
    QDir().mkpath(maps_dir);
    const CropSpec crop{NormRect{0.05, 0.05, 0.9, 0.9}, {}};

    if (const int only = qEnvironmentVariableIntValue("ZT_BENCH_PROFILE"); only > 0) {
        // one group changing back and forth, `only` times alone, for a profiler
        AIExtractor extractor(pdf);
        ColorExtractor colors(extractor.doc);
        ExtractorExportDocument doc(extractor, colors);
        StudioLayerModel model;
        model.set_groups(groups_of(colors, false), {}, {});
        generate_preview_masks(model, doc, crop, masks_dir);
        double best = 1e300;
        for (int i = 0; i < only; ++i) {
            // the first group takes one more ink of the others each time
            Json groups = groups_of(colors, false);
            Json &first = groups[0]["layers"];
            const Json &others = groups[std::size_t(1 + i % 2)]["layers"];
            for (int k = 0; k <= i / 2 && std::size_t(k) < others.size(); ++k)
                first.push_back(others[std::size_t(k)]);
            best = std::min(best, bench::best_ms(1, [&] {
                                model.set_groups(groups, {}, {});
                                generate_preview_masks(model, doc, crop, masks_dir);
                            }));
        }
        doc.member_cache()->wait_files();
        std::printf("preparation after one group changes: best %.1f ms of %d\n", best, only);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    double floor_ms = 1e300, first_ms = 1e300, changed_ms = 1e300, maps_ms = 1e300;
    int base_dpi = 0;
    std::size_t paths = 0, inks = 0;
    for (int r = 0; r < rounds; ++r) {
        // a new load each round: its own document and cache
        AIExtractor extractor(pdf);
        ColorExtractor colors(extractor.doc);
        ExtractorExportDocument doc(extractor, colors);
        inks = colors.colors.size();
        paths = 0;
        for (const auto &e : colors.elements)
            paths += e->type == "path" ? 1 : 0;
        base_dpi = export_base_dpi(1024, doc.page_size(), crop.roi);

        floor_ms = std::min(floor_ms, bench::best_ms(1, [&] {
                                (void)render_page_pixmap(*extractor.doc, base_dpi, false);
                                for (int g = 0; g < kGroups; ++g)
                                    (void)render_page_pixmap(*extractor.doc, kStudioPreviewMaskDpi, true);
                            }));
        StudioLayerModel model;
        first_ms = std::min(first_ms, bench::best_ms(1, [&] {
                                model.clear();
                                model.set_groups(groups_of(colors, false), {}, {});
                                generate_preview_masks(model, doc, crop, masks_dir);
                            }));
        changed_ms = std::min(changed_ms, bench::best_ms(1, [&] {
                                  model.set_groups(groups_of(colors, true), {}, {});
                                  generate_preview_masks(model, doc, crop, masks_dir);
                              }));
        maps_ms = std::min(maps_ms, bench::best_ms(1, [&] {
                               const PreviewMaps maps = compose_preview_maps(model, QString(), kPreviewMapSize,
                                                                             false);
                               (void)write_preview_maps(maps, maps_dir, kPreviewMapSize);
                           }));
        doc.member_cache()->wait_files();
    }
    double load[3] = {0, 0, 0};
    (void)getloadavg(load, 3);
    std::printf("studio preview masks, %d groups of a label of %zu paths in %zu inks, A4, base crop at %d dpi, "
                "masks at 72 dpi (best of %d in turn, load %.1f)\n",
                kGroups, paths, inks, base_dpi, rounds, load[0]);
    std::printf("  floor: the page at %d dpi + %d pages at 72 dpi: %8.1f ms\n", base_dpi, kGroups, floor_ms);
    std::printf("  preparation, nothing kept:                  %8.1f ms   ratio %.2f\n", first_ms,
                first_ms / floor_ms);
    std::printf("  preparation after one group changes:        %8.1f ms   ratio %.2f\n", changed_ms,
                changed_ms / floor_ms);
    std::printf("  six %d x %d maps composed and written:    %8.1f ms\n", kPreviewMapSize, kPreviewMapSize,
                maps_ms);
    return 0;
}
