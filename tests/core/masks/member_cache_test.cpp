// The member cache: one render per member under concurrent askers, bounded memory,
// files written once; and the preview sites through it against the same sites
// without it, and against the whole-image composition they replaced, pixel for pixel.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/group_mask.h"
#include "core/masks/group_previews.h"
#include "core/masks/mask_only_textures.h"
#include "core/masks/mask_sites.h"
#include "core/masks/member_cache.h"
#include "core/masks/preview_member_source.h"
#include "core/masks/studio_preview_masks.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zentile;
using zentile::test::test_output_dir;

namespace {

PlacedImage filled(QSize size, uchar value)
{
    QImage img(size, QImage::Format_Grayscale8);
    img.fill(value);
    return {img, QPoint(1, 2), size + QSize(4, 4)};
}

// An A4 page of 12 inks, each a filled curve and a stroke spread over the page, and
// texts of one ink: frames above a megapixel at the preview resolution.
QString build_inks_pdf(const QString &path)
{
    test::PdfBuilder b;
    std::string content;
    for (int i = 0; i < 48; ++i) {
        const int ink = i % 12;
        const double x = 30 + (i % 8) * 65.5, y = 40 + (i / 8) * 120.25;
        char buf[320];
        std::snprintf(buf, sizeof buf,
                      "%.3f %.3f %.3f rg %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c h f "
                      "%.3f %.3f %.3f RG 2.5 w %.2f %.2f m %.2f %.2f l S\n",
                      (ink % 4) / 3.0, ((ink / 4) % 3) / 2.0, (ink % 5) / 4.0, x, y, x + 40.3, y + 3, x + 20,
                      y + 50.7, x, y + 9, (ink % 4) / 3.0, ((ink / 4) % 3) / 2.0, (ink % 5) / 4.0, x + 3,
                      y + 60, x + 52, y + 95);
        content += buf;
    }
    test::PdfPageSpec page;
    page.width = 595.3;
    page.height = 841.9;
    page.content = content;
    b.add_page(page);
    return b.save(path);
}

// The same document without a member cache: every member rendered anew.
class Uncached : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    std::shared_ptr<MemberCache> member_cache() override { return nullptr; }
};

// The same document with every layer member rendered whole, without a cache.
class WholeLayers : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    std::shared_ptr<MemberCache> member_cache() override { return nullptr; }
    PlacedImage render_layer_mask_part_of(const Json &layer_id, const QString &path, int dpi) override
    {
        const QImage img = render_layer_mask_of(layer_id, path, dpi);
        return {img, QPoint(0, 0), img.size()};
    }
};

struct Opened
{
    std::unique_ptr<AIExtractor> extractor;
    std::unique_ptr<ColorExtractor> colors;
    Json entries = Json::array();
};

Opened open_inks(const QString &out)
{
    Opened o;
    o.extractor = std::make_unique<AIExtractor>(build_inks_pdf(out + QStringLiteral("/inks.pdf")));
    o.colors = std::make_unique<ColorExtractor>(o.extractor->doc);
    for (const auto &[key, bucket] : o.colors->colors)
        o.entries.push_back(Json{{"id", key}, {"name", key}, {"type", "Color"}});
    return o;
}

} // namespace

TEST(MemberCacheThreads, AMemberAskedByManyThreadsRendersOnce)
{
    MemberCache cache;
    std::atomic<int> renders{0};
    std::vector<std::thread> threads;
    std::vector<PlacedImage> got(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            got[std::size_t(t)] = cache.get("ink|72|red", [&] {
                ++renders;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                return filled(QSize(10, 10), 200);
            });
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(renders.load(), 1);
    for (const PlacedImage &p : got)
        EXPECT_TRUE(p.image == got[0].image && p.at == QPoint(1, 2));
    EXPECT_EQ(cache.hits(), 7u);
}

TEST(MemberCacheThreads, AFailedRenderKeepsNothingAndAWaiterRendersItself)
{
    MemberCache cache;
    std::atomic<int> renders{0};
    std::thread first([&] {
        EXPECT_THROW((void)cache.get("k",
                                     [&]() -> PlacedImage {
                                         ++renders;
                                         std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                         throw Error("render failed");
                                     }),
                     Error);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const PlacedImage p = cache.get("k", [&] {
        ++renders;
        return filled(QSize(3, 3), 9);
    });
    first.join();
    EXPECT_EQ(renders.load(), 2);
    EXPECT_FALSE(p.isNull());
    EXPECT_EQ(cache.members(), 1u);
}

TEST(MemberCacheThreads, TheLeastRecentlyUsedGoBeyondTheBudget)
{
    const std::size_t one = std::size_t(filled(QSize(100, 100), 1).image.sizeInBytes()) + 64;
    MemberCache cache(one * 2 + one / 2);
    int renders = 0;
    auto ask = [&](const char *key) {
        return cache.get(key, [&] {
            ++renders;
            return filled(QSize(100, 100), 1);
        });
    };
    (void)ask("a");
    (void)ask("b");
    (void)ask("a"); // a is now the most recent
    (void)ask("c"); // b goes
    EXPECT_EQ(renders, 3);
    EXPECT_LE(cache.bytes(), one * 2 + one / 2);
    (void)ask("a");
    EXPECT_EQ(renders, 3);
    (void)ask("b");
    EXPECT_EQ(renders, 4);
}

TEST(MemberCacheThreads, AMemberFileIsWrittenOnceAndAgainWhenChangedOnDisk)
{
    MemberCache cache;
    const QString path = test_output_dir() + QStringLiteral("/member.png");
    QFile::remove(path);
    const PlacedImage part = filled(QSize(6, 5), 77);
    cache.write_file("m", part, path);
    cache.wait_files();
    const QImage written = read_image_file(path);
    ASSERT_EQ(written.size(), part.frame);
    EXPECT_TRUE(to_grey(written) == whole_image(part));

    const QDateTime first = QFileInfo(path).lastModified();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cache.write_file("m", part, path); // the file is still the one written
    cache.wait_files();
    EXPECT_EQ(QFileInfo(path).lastModified(), first);

    write_png_file(new_raster(QSize(2, 2), QImage::Format_Grayscale8), path); // someone else's file
    cache.write_file("m", part, path);
    cache.wait_files();
    EXPECT_EQ(read_image_file(path).size(), part.frame);
}

// Every preview site through the cache (cold, then warm) gives the pixels of the same
// site rendering every member anew, and the combined preview those of the
// toolkit's whole-image composition of the whole member renders.
TEST(MemberCachedSites, GiveThePixelsOfTheUncachedSites)
{
    const QString out = test_output_dir();
    Opened o = open_inks(out);
    ExtractorExportDocument cached(*o.extractor, *o.colors);
    Uncached uncached(*o.extractor, *o.colors);
    const Json group{{"name", "All"}, {"layers", o.entries}};
    const CropSpec crop{NormRect{0.1, 0.05, 0.8, 0.9}, {}};

    const QImage reference = render_combined_preview(uncached, group, QStringLiteral("All"), crop, {}).image;
    EXPECT_TRUE(render_combined_preview(cached, group, QStringLiteral("All"), crop, {}).image == reference);
    const std::size_t renders = cached.member_cache()->renders();
    EXPECT_TRUE(render_combined_preview(cached, group, QStringLiteral("All"), crop, {}).image == reference);
    EXPECT_EQ(cached.member_cache()->renders(), renders); // the second took every member from the cache

    // the composition the preview made before: whole member images, the toolkit's scaling
    const PageSize page = cached.page_size();
    const QSize canvas = combined_preview_canvas(page);
    const int dpi = combined_preview_dpi(page);
    QImage whole = new_raster(canvas, QImage::Format_Grayscale8);
    for (const Json &e : o.entries) {
        const QImage member = cached.render_color_mask(QString::fromStdString(e["id"].get<std::string>()), dpi);
        ASSERT_GE(member.width() * member.height(), 1 << 20);
        lighten(whole, fit_member_by_aspect(member_coverage(member), canvas, MemberScaling::Smooth));
    }
    EXPECT_TRUE(crop_preview(whole, crop) == reference);

    Json product{{"name", "P"}, {"shader_groups", Json::array({group})}};
    const QImage staging_uncached = read_image_file(
        generate_staging_texture(uncached, product, std::nullopt, crop.roi, {}, {}));
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(read_image_file(generate_staging_texture(cached, product, std::nullopt, crop.roi, {},
                                                             {})) == staging_uncached);

    auto mask_only = [&](ExportDocument &doc, const QString &name) {
        MaskOnlyJob job;
        job.textures_dir = out + QLatin1Char('/') + name;
        QDir(job.textures_dir).removeRecursively();
        QDir().mkpath(job.textures_dir);
        job.res = 1024;
        MaskOnlyProduct p;
        p.name = QStringLiteral("P");
        p.shader_groups = Json::array({group});
        job.products.push_back(p);
        write_mask_only_textures(doc, job, {});
        return read_image_file(job.textures_dir + QStringLiteral("/P/All_mask.png"));
    };
    const QImage mask_reference = mask_only(uncached, QStringLiteral("uncached"));
    ASSERT_FALSE(mask_reference.isNull());
    EXPECT_TRUE(mask_only(cached, QStringLiteral("cached")) == mask_reference);
    EXPECT_TRUE(mask_only(cached, QStringLiteral("cached_again")) == mask_reference);
}

// The studio's masks: members on worker threads through the cache against the file
// renderers one after another; an unchanged group is not written again, a changed
// one is.
TEST(MemberCachedSites, StudioMasksEqualTheSequentialFileRenders)
{
    const QString out = test_output_dir();
    Opened o = open_inks(out);
    ExtractorExportDocument cached(*o.extractor, *o.colors);
    Uncached uncached(*o.extractor, *o.colors);
    Json groups = Json::object();
    Json first = Json::array(), second = Json::array();
    for (std::size_t i = 0; i < o.entries.size(); ++i)
        (i % 2 ? second : first).push_back(o.entries[i]);
    groups["A"] = Json{{"group", Json{{"layers", first}}}};
    groups["B"] = Json{{"group", Json{{"layers", second}}}};
    groups["Base"] = Json::object();
    auto run = [&](ExportDocument &doc, const QString &name) {
        const QString dir = out + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        PreviewMaskEntries entries;
        entries.keys = {QStringLiteral("A"), QStringLiteral("B")};
        entries.base_key = QStringLiteral("Base");
        entries.entry = [&](const QString &key) -> Json * {
            const std::string k = key.toStdString();
            return groups.contains(k) ? &groups[k] : nullptr;
        };
        generate_studio_preview_masks(entries, doc, CropSpec{NormRect{0.1, 0.1, 0.7, 0.8}, {}}, dir);
        return dir;
    };
    const QString plain = run(uncached, QStringLiteral("studio_plain"));
    const QString via_cache = run(cached, QStringLiteral("studio_cached"));
    for (const char *key : {"A", "B"}) {
        const QString name = QLatin1Char('/') +
                             temp_mask_name(QStringLiteral("grp_"), QString::fromLatin1(key));
        const QImage a = read_image_file(plain + name);
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(read_image_file(via_cache + name) == a) << key;
    }
    EXPECT_TRUE(read_image_file(via_cache + QStringLiteral("/base_color_crop.png")) ==
                read_image_file(plain + QStringLiteral("/base_color_crop.png")));

    const QString a_file = via_cache + QLatin1Char('/') +
                           temp_mask_name(QStringLiteral("grp_"), QStringLiteral("A"));
    const QString b_file = via_cache + QLatin1Char('/') +
                           temp_mask_name(QStringLiteral("grp_"), QStringLiteral("B"));
    const QDateTime a_time = QFileInfo(a_file).lastModified();
    const std::size_t renders = cached.member_cache()->renders();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    groups["B"]["group"]["layers"].erase(0); // B loses one ink
    (void)run(cached, QStringLiteral("studio_cached"));
    EXPECT_EQ(QFileInfo(a_file).lastModified(), a_time);
    EXPECT_EQ(cached.member_cache()->renders(), renders + 1); // B composed again, from kept members
    (void)run(uncached, QStringLiteral("studio_plain"));
    const QString b_plain = plain + QLatin1Char('/') +
                            temp_mask_name(QStringLiteral("grp_"), QStringLiteral("B"));
    EXPECT_TRUE(read_image_file(b_file) == read_image_file(b_plain));
}

// Files queued for a document whose folder is about to be emptied are dropped.
TEST(MemberCacheThreads, DroppedFilesAreNotWritten)
{
    MemberCache cache;
    const QString path = test_output_dir() + QStringLiteral("/dropped.png");
    {
        const std::shared_ptr<void> held = cache.hold_files();
        cache.write_file("m", filled(QSize(4, 4), 5), path);
        drop_member_files(); // this cache is no document's: nothing to drop there
        cache.drop_files();
    }
    cache.wait_files();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Layer members drawn over their box give the sites the pixels of whole layer
// renders (combined preview, mask-only textures) on the layered fixture, and the
// cache keeps the boxes.
TEST(MemberCachedSites, LayerBoxesGiveThePixelsOfWholeLayers)
{
    ZT_SHARED_FIXTURE(file, "pdf/datalogics_Layers.pdf");
    const QString out = test_output_dir();
    AIExtractor ai(file);
    ColorExtractor colors(ai.doc);
    ExtractorExportDocument boxed(ai, colors);
    WholeLayers whole(ai, colors);
    Json layers = Json::array();
    for (const Json &l : ai.metadata["layers"])
        layers.push_back(Json{{"id", l["id"]}, {"name", l["name"]}, {"type", "Layer"}});
    ASSERT_GE(layers.size(), 3u);
    const Json group{{"name", "Layers"}, {"layers", layers}};
    const CropSpec crop{NormRect{0.05, 0.1, 0.9, 0.85}, {}};
    const QImage reference = render_combined_preview(whole, group, QStringLiteral("Layers"), crop, {}).image;
    ASSERT_FALSE(reference.isNull());
    EXPECT_TRUE(render_combined_preview(boxed, group, QStringLiteral("Layers"), crop, {}).image == reference);

    const int dpi = combined_preview_dpi(boxed.page_size());
    int narrow = 0;
    for (const Json &l : layers) {
        const PlacedImage kept = boxed.member_cache()->get(layer_member_key(l["id"], dpi, false),
                                                           []() -> PlacedImage { throw Error("not kept"); });
        narrow += kept.image.width() * 2 < kept.frame.width() ? 1 : 0;
    }
    EXPECT_GE(narrow, 1) << "a layer kept as a box narrower than half the page";

    auto mask_only = [&](ExportDocument &doc, const QString &name) {
        MaskOnlyJob job;
        job.textures_dir = out + QLatin1Char('/') + name;
        QDir(job.textures_dir).removeRecursively();
        QDir().mkpath(job.textures_dir);
        job.res = 1024;
        MaskOnlyProduct p;
        p.name = QStringLiteral("P");
        p.shader_groups = Json::array({group});
        job.products.push_back(p);
        write_mask_only_textures(doc, job, {});
        return read_image_file(job.textures_dir + QStringLiteral("/P/Layers_mask.png"));
    };
    const QImage mask_reference = mask_only(whole, QStringLiteral("whole_layers"));
    ASSERT_FALSE(mask_reference.isNull());
    EXPECT_TRUE(mask_only(boxed, QStringLiteral("boxed_layers")) == mask_reference);
}
