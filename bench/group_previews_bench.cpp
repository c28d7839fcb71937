// The combined group preview of every ink of a built page (20 inks) and of a 1200-path
// label (150 inks), against one render of the page at the preview's resolution
// (MuPDF drawing every member in one pass): with nothing kept (after a load), until its
// member files are written behind it, after one ink is added, and again unchanged; in
// turn in each round, under the application's allocator setting. Then the mask-only
// textures of one product (two groups of 10 inks) at 4096 against the same member
// renders and the base page render alone.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/mask_only_textures.h"
#include "core/masks/member_cache.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/raster_rules.h"
#include "core/raster/temp_names.h"
#include "core/util/log.h"
#include "core/util/memory.h"

#include "../tests/support/pdf_builder.h"
#include "bench_timing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>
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
        std::snprintf(buf, sizeof buf,
                      "%.2f %.2f %.2f rg %.2f %.2f %.2f RG 4 w %d %d 110 120 re f %d %d 60 60 re S\n",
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

} // namespace

int main(int argc, char **argv)
{
    return_large_buffers_on_free(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    set_log_sink([](const std::string &) {});
    QTemporaryDir tmp;
    AIExtractor extractor(write_document(tmp.filePath(QStringLiteral("inks.pdf"))));
    ColorExtractor colors(extractor.doc);
    ExtractorExportDocument doc(extractor, colors);
    const PageSize page = doc.page_size();
    const Json all = ink_entries(colors, 0, kInks);

    // Combined preview of the built page's 20 inks and of a group of every ink of a
    // 1200-path label; each against one render of its page at the preview's
    // resolution (MuPDF drawing every member in one pass), in turn.
    struct Preview
    {
        QString name;
        ExportDocument *doc;
        const PdfDocument *pdf;
        Json entries;
    };
    std::vector<Preview> previews{{QStringLiteral("built page"), &doc, extractor.doc.get(), all}};
    AIExtractor label(test::write_many_ink_label(tmp.filePath(QStringLiteral("label.pdf"))));
    ColorExtractor label_colors(label.doc);
    ExtractorExportDocument label_doc(label, label_colors);
    {
        std::size_t paths = 0;
        for (const auto &e : label_colors.elements)
            paths += e->type == "path" ? 1 : 0;
        previews.push_back(
            {QStringLiteral("built label (") + QString::number(paths) + QStringLiteral(" paths, ") +
                 QString::number(label_colors.colors.size()) + QStringLiteral(" inks)"),
             &label_doc, label.doc.get(), ink_entries(label_colors, 0, int(label_colors.colors.size()))});
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // As the window asks: the member files are written behind the preview.
    RenderHooks hooks;
    hooks.member_files_behind = true;
    if (const int only = qEnvironmentVariableIntValue("ZT_BENCH_PROFILE"); only > 0) {
        // the label's preview with nothing kept (ZT_BENCH_PROFILE_WARM=1: unchanged),
        // `only` times alone, for a profiler; its member files are dropped
        const bool warm = qEnvironmentVariableIntValue("ZT_BENCH_PROFILE_WARM") > 0;
        const Preview &p = previews.back();
        const Json group{{"name", "All"}, {"layers", p.entries}};
        const std::shared_ptr<MemberCache> cache = p.doc->member_cache();
        double best = 1e300;
        for (int i = 0; i < only; ++i) {
            if (!warm)
                cache->clear();
            QElapsedTimer t;
            t.start();
            (void)render_combined_preview(*p.doc, group, QStringLiteral("All"), {}, hooks);
            best = std::min(best, t.nsecsElapsed() / 1e6);
            cache->drop_files();
        }
        std::printf("combined preview of the label, %s: best %.1f ms of %d\n",
                    warm ? "unchanged" : "nothing kept", best, only);
        return 0;
    }
    for (const Preview &p : previews) {
        const PageSize ps = p.doc->page_size();
        const int preview_dpi = combined_preview_dpi(ps);
        const Json group{{"name", "All"}, {"layers", p.entries}};
        Json fewer = p.entries;
        fewer.erase(fewer.begin());
        const Json smaller{{"name", "All"}, {"layers", fewer}};
        const std::shared_ptr<MemberCache> cache = p.doc->member_cache();
        double page_ms = 1e300, cold_ms = 1e300, files_ms = 1e300, changed_ms = 1e300, warm_ms = 1e300;
        for (int r = 0; r < rounds; ++r) {
            page_ms = std::min(page_ms,
                               bench::best_ms(1, [&] { (void)render_page_pixmap(*p.pdf, preview_dpi, true); }));
            // nothing kept, as after a load; then the files it wrote behind
            cache->clear();
            QElapsedTimer t;
            t.start();
            (void)render_combined_preview(*p.doc, group, QStringLiteral("All"), {}, hooks);
            cold_ms = std::min(cold_ms, t.nsecsElapsed() / 1e6);
            cache->wait_files();
            files_ms = std::min(files_ms, t.nsecsElapsed() / 1e6);
            // one ink added to the group; then the same group again
            cache->clear();
            (void)render_combined_preview(*p.doc, smaller, QStringLiteral("All"), {}, hooks);
            cache->wait_files();
            changed_ms = std::min(changed_ms, bench::best_ms(1, [&] {
                                      (void)render_combined_preview(*p.doc, group, QStringLiteral("All"), {},
                                                                    hooks);
                                  }));
            cache->wait_files();
            warm_ms = std::min(warm_ms, bench::best_ms(1, [&] {
                                   (void)render_combined_preview(*p.doc, group, QStringLiteral("All"), {},
                                                                 hooks);
                               }));
        }
        double load[3] = {0, 0, 0};
        (void)getloadavg(load, 3);
        std::printf("combined preview, %s: %d inks at %d dpi, canvas %dx%d (best of %d in turn, load %.1f)\n",
                    qPrintable(p.name), int(p.entries.size()), preview_dpi, combined_preview_canvas(ps).width(),
                    combined_preview_canvas(ps).height(), rounds, load[0]);
        std::printf("  one render of the page (floor):        %9.1f ms\n", page_ms);
        std::printf("  combined preview, nothing kept:        %9.1f ms   ratio %.2f\n", cold_ms,
                    cold_ms / page_ms);
        std::printf("    until its member files are written:  %9.1f ms   ratio %.2f\n", files_ms,
                    files_ms / page_ms);
        std::printf("  after one ink is added to the group:   %9.1f ms   ratio %.2f\n", changed_ms,
                    changed_ms / page_ms);
        std::printf("  the same group again:                  %9.1f ms   ratio %.2f\n", warm_ms,
                    warm_ms / page_ms);
    }

    // Mask-only textures at 4096.
    MaskOnlyJob job;
    job.textures_dir = tmp.filePath(QStringLiteral("Textures"));
    QDir().mkpath(job.textures_dir);
    job.res = 4096;
    MaskOnlyProduct product;
    product.name = QStringLiteral("Bottle");
    product.shader_groups = Json::array(
        {Json{{"name", "A"}, {"layers", ink_entries(colors, 0, kInks / 2)}},
         Json{{"name", "B"}, {"layers", ink_entries(colors, kInks / 2, kInks)}}});
    job.products.push_back(product);
    const int dpi = export_mask_dpi(job.res, page, std::nullopt);
    // Floor: the base page render and the page once per group (its members in one pass).
    double textures_floor = 1e300, textures_ms = 1e300;
    for (int r = 0; r < rounds; ++r) {
        textures_floor = std::min(textures_floor, bench::best_ms(1, [&] {
                                      (void)doc.render_page_rgb(dpi);
                                      for (int g = 0; g < 2; ++g)
                                          (void)render_page_pixmap(*extractor.doc, dpi, true);
                                  }));
        doc.member_cache()->clear();
        textures_ms = std::min(textures_ms,
                               bench::best_ms(1, [&] { write_mask_only_textures(doc, job, hooks); }));
        doc.member_cache()->wait_files();
    }
    std::printf("mask-only textures at %d (%d dpi, 2 groups of %d inks, nothing kept; best of %d in turn)\n",
                job.res, dpi, kInks / 2, rounds);
    std::printf("  page render + one page render per group (floor): %9.1f ms\n", textures_floor);
    std::printf("  mask-only textures:                              %9.1f ms   ratio %.3f\n", textures_ms,
                textures_ms / textures_floor);
    return 0;
}
