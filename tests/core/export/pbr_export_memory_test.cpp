// The export with its renders kept in memory against the same export through the
// document's file renderers (every member rendered into its file and read back):
// the same files with the same pixels, the same texts, the same reports. And the
// export's member source called from several threads at once.

#include "core/export/pbr_export.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/export_member_source.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/preview_member_source.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// Ink names in the form ColorExtractor uses; each must match an rg fill in the page content below.
const char *kRed = "Fill (1.00,0.00,0.00)";
const char *kBlue = "Fill (0.00,0.00,1.00)";

// Two inks, a text, an image, an art layer and a cut line.
QString build_pdf(const QString &path)
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    const int image = b.add_image(8, 8, 250, 200, 40);
    const int art = b.add_layer("Art");
    const int cut = b.add_layer("ZT_CUT");
    // Lists both layers by object number, Art before the cut line.
    b.set_layer_order("[ " + std::to_string(art) + " 0 R " + std::to_string(cut) + " 0 R ]");
    PdfPageSpec page;
    page.width = 200;
    page.height = 100;
    // L0 and L1 are resolved through the properties map set below, so Art must stay on L0 and the
    // cut line on L1. The Art patch at y 60..90 lies above the blue box at y 10..40, so the two do
    // not overlap although both cover x 100..110.
    page.content = "1 0 0 rg 10 10 60 80 re f\n"
                   "0 0 1 rg 80 10 30 30 re f\n"
                   "q 30 0 0 20 160 10 cm /Im1 Do Q\n"
                   "BT /F1 20 Tf 0 0 0 rg 120 40 Td (ZT) Tj ET\n"
                   "/OC /L0 BDC 0 0.5 0 rg 100 60 70 30 re f EMC\n"
                   "/OC /L1 BDC 1 0 1 RG 2 w 15 8 170 84 re S EMC\n";
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", image}};
    page.properties = {{"L0", art}, {"L1", cut}};
    b.add_page(page);
    return b.save(path);
}

// The same document rendering through its files only.
class FileRenderDocument : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    // Turns off image rendering and inherits all else, so the export takes its file path while the
    // masks still come from the same renderers.
    bool renders_images() const override { return false; }
};

// The colour extractor is built from the extractor's document and declared after it, so it is
// destroyed first.
struct Opened
{
    std::unique_ptr<AIExtractor> extractor;
    std::unique_ptr<ColorExtractor> colors;
    std::string image_id;
    // Kept as the JSON value found in the metadata, since it is passed back to the renderers and
    // dumped as a lookup key. It stays null if no layer is called Art.
    Json art_id;
};

Opened open(const QString &dir)
{
    Opened o;
    o.extractor = std::make_unique<AIExtractor>(build_pdf(dir + QStringLiteral("/label.pdf")));
    o.colors = std::make_unique<ColorExtractor>(o.extractor->doc);
    for (const auto &e : o.colors->elements)
        if (e->type == "image")
            o.image_id = e->id;
    for (const Json &l : o.extractor->metadata["layers"])
        if (l["name"] == "Art")
            o.art_id = l["id"];
    return o;
}

// The id is JSON so that one helper serves ink names, element ids and layer ids alike.
Json entry(const char *type, const Json &id, const std::string &name)
{
    return Json{{"id", id}, {"name", name}, {"type", type}};
}

Json layer(const std::string &name, Json entries, double opacity = 1.0)
{
    Json l{{"name", name},
           {"metallic", 0.3},
           {"roughness", 0.4},
           {"opacity", opacity},
           {"diffuse_rgb", Json::array({10, 20, 30})}};
    l["group"] = Json{{"name", name}, {"layers", std::move(entries)}};
    return l;
}

// Every kind of member, a shape, an opacity, a given mask, and two layers sharing
// their final mask file and two sharing their mask texture.
Json make_layers(const Opened &d, const QString &given_mask)
{
    Json shape = entry("Shape", "shape_00c0ffee", "Custom Shape (rect)");
    shape["shape_data"] =
        Json{{"type", "rect"},          {"x0", 0.0}, {"y0", 0.0}, {"x1", 0.25}, {"y1", 1.0}, {"fading", 0.0},
             {"blend_mode", "subtract"}};
    Json given = layer("Given", Json::array());
    given["mask_path"] = u8(given_mask);
    return Json::array({
        layer("Gold Foil", Json::array({entry("Color", kRed, kRed), shape})),
        layer("Varnish", Json::array({entry("Element", d.image_id, "Image"), entry("Layer", d.art_id, "Art")}),
              0.5),
        layer("Dup", Json::array({entry("Color", kBlue, kBlue)})),
        layer("Dup", Json::array({entry("Element", d.image_id, "Image")}), 0.7),
        layer("Soft Touch", Json::array({entry("Layer", d.art_id, "Art")})),
        layer("Soft_Touch",
              Json::array({entry("Color", kRed, kRed), entry("Color", "Fill (0.50,0.50,0.50)", "none")})),
        given,
        layer("Empty", Json::array()),
    });
}

// The Hidden flag is needed to reach the files in .tmp_masks. The iterator gives no fixed order,
// so the relative paths are sorted to make two folders comparable.
QStringList files_under(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// What one export leaves behind: its folder, the layers as it changed them, and its reports in
// order.
struct ExportRun
{
    QString scene;
    Json layers;
    std::vector<std::pair<QString, int>> messages;
};

ExportRun run_export(ExportDocument &doc, const Opened &d, const QString &scene, PbrExportOptions o,
                     const QString &given_mask)
{
    ExportRun r;
    r.scene = scene;
    r.layers = make_layers(d, given_mask);
    o.scene_dir_override = scene;
    o.status_callback = [&r](const QString &m, int p) { r.messages.emplace_back(m, p); };
    EXPECT_EQ(export_pbr_scene_v2(doc, r.layers, o), scene);
    return r;
}

// Compares two runs in three steps: the files, the layers' JSON and the messages. Paths differ by
// run, so each scene path is replaced with a fixed word before texts are compared.
void expect_same_folders(const ExportRun &a, const ExportRun &b)
{
    const QStringList files = files_under(a.scene);
    ASSERT_EQ(files, files_under(b.scene));
    // Two empty folders would also be equal; this makes sure that an export took place.
    ASSERT_TRUE(files.contains(QStringLiteral("textures/base.png")));
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        const QString pa = a.scene + QLatin1Char('/') + f, pb = b.scene + QLatin1Char('/') + f;
        if (f.endsWith(QStringLiteral(".png"))) {
            const QImage ia = read_image_file(pa), ib = read_image_file(pb);
            // Two unreadable files would both give null images, which compare equal.
            ASSERT_FALSE(ia.isNull());
            EXPECT_EQ(ia.format(), ib.format());
            EXPECT_EQ(ia, ib);
        } else {
            // Files other than PNG must match byte for byte, so they may not contain the scene
            // path.
            EXPECT_EQ(read_file(pa), read_file(pb));
        }
    }
    const std::string sa = u8(a.scene), sb = u8(b.scene);
    std::string ja = a.layers.dump(), jb = b.layers.dump();
    // Runs until no occurrence is left; it ends because the replacement does not contain the path.
    for (size_t p; (p = ja.find(sa)) != std::string::npos;)
        ja.replace(p, sa.size(), "<scene>");
    for (size_t p; (p = jb.find(sb)) != std::string::npos;)
        jb.replace(p, sb.size(), "<scene>");
    EXPECT_EQ(ja, jb);
    // Has to stop on a difference, as the loop indexes both lists with one counter.
    ASSERT_EQ(a.messages.size(), b.messages.size());
    for (size_t i = 0; i < a.messages.size(); ++i) {
        QString ma = a.messages[i].first, mb = b.messages[i].first;
        ma.replace(a.scene, QStringLiteral("<scene>"));
        mb.replace(b.scene, QStringLiteral("<scene>"));
        EXPECT_EQ(ma, mb);
        EXPECT_EQ(a.messages[i].second, b.messages[i].second) << u8(ma);
    }
}

} // namespace

TEST(PbrExportInMemory, WritesTheFilesOfTheFileExport)
{
    const QString dir = test_output_dir();
    const Opened d = open(dir);
    ASSERT_FALSE(d.image_id.empty());
    ASSERT_FALSE(d.art_id.is_null());
    const QString given_mask = dir + QStringLiteral("/given.png");
    QImage given(300, 150, QImage::Format_Grayscale8);
    for (int y = 0; y < given.height(); ++y)
        for (int x = 0; x < given.width(); ++x)
            given.scanLine(y)[x] = uchar((x * 3 + y) & 0xff);
    write_png_file(given, given_mask);

    struct Case
    {
        const char *name;
        std::optional<NormRect> roi;
        const char *projection;
        std::vector<NormRect> multi_rois;
    };
    const Case cases[] = {
        {"planar_page", std::nullopt, "Planar", {}},
        {"cylindrical_roi", NormRect{0.05, 0.05, 0.9, 0.9}, "Cylindrical", {}},
        {"roi_past_the_page", NormRect{0.6, 0.5, 0.6, 0.7}, "Planar", {}},
        {"multi_roi", NormRect{0.05, 0.1, 0.4, 0.8}, "Planar", {{0.05, 0.1, 0.4, 0.8}, {0.5, 0.1, 0.45, 0.8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PbrExportOptions o;
        o.res_val = 256;
        o.roi_rect_data = c.roi;
        o.projection_type = QString::fromLatin1(c.projection);
        o.multi_rois = c.multi_rois;
        ExtractorExportDocument memory(*d.extractor, *d.colors);
        FileRenderDocument files(*d.extractor, *d.colors);
        ASSERT_TRUE(memory.renders_images());
        const QString base = dir + QLatin1Char('/') + QString::fromLatin1(c.name);
        const ExportRun a = run_export(memory, d, base + QStringLiteral("_memory"), o, given_mask);
        const ExportRun b = run_export(files, d, base + QStringLiteral("_files"), o, given_mask);
        expect_same_folders(a, b);
        // The member files of both inks, the batch and the layer are left in .tmp_masks.
        const QStringList tmp =
            QDir(a.scene + QStringLiteral("/.tmp_masks")).entryList({QStringLiteral("pbr_*.png")});
        EXPECT_EQ(tmp.size(), 4) << u8(tmp.join(QLatin1Char(' ')));
    }
}

// Members asked for from several threads at once render as they do one at a time,
// and their files hold those pixels.
TEST(PbrExportConcurrency, MemberSourceRendersOnSeveralThreads)
{
    const QString dir = test_output_dir();
    const Opened d = open(dir);
    ExtractorExportDocument doc(*d.extractor, *d.colors);
    const int dpi = 144;
    const QStringList batch{QString::fromStdString(d.image_id)};
    const QImage want_red = doc.render_color_mask(QString::fromUtf8(kRed), dpi);
    const QImage want_blue = doc.render_color_mask(QString::fromUtf8(kBlue), dpi);
    const QImage want_batch = doc.render_elements_batch(batch, dpi);
    const QImage want_layer = doc.render_layer_mask(d.art_id, dpi);
    ASSERT_FALSE(want_red.isNull());
    ASSERT_FALSE(want_layer.isNull());

    const QString tmp = dir + QStringLiteral("/tmp_masks");
    QDir().mkpath(tmp);
    std::mutex m;
    QStringList reports;
    MemberFileWriter files(3);
    std::map<std::string, QString> names{{d.art_id.dump(), QStringLiteral("Art")}};
    ExportMemberSource source(
        doc, tmp, dpi,
        [&](const QString &r) {
            const std::lock_guard<std::mutex> lock(m);
            reports << r;
        },
        names, &files);
    ASSERT_TRUE(source.concurrent());

    std::vector<std::thread> threads;
    std::vector<int> mismatches(6, 0);
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3; ++k) {
                mismatches[size_t(t)] += source.ink(QString::fromUtf8(t % 2 ? kRed : kBlue)) !=
                                         (t % 2 ? want_red : want_blue);
                mismatches[size_t(t)] += source.element_batch(batch) != want_batch;
                mismatches[size_t(t)] += source.layer(d.art_id) != want_layer;
                mismatches[size_t(t)] += !source.ink(QStringLiteral("Fill (0.50,0.50,0.50)")).isNull();
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_TRUE(files.finish().isEmpty());
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
    EXPECT_TRUE(reports.isEmpty()) << u8(reports.join(QLatin1Char('\n')));
    const struct
    {
        QString file;
        QImage want;
    } kept[] = {
        {temp_mask_name(QStringLiteral("pbr_"), QString::fromUtf8(kRed)), want_red},
        {temp_mask_name(QStringLiteral("pbr_"), QString::fromUtf8(kBlue)), want_blue},
        {temp_mask_name(QStringLiteral("pbr_batch_"), batch_key_sorted(batch)), want_batch},
        {temp_mask_name(QStringLiteral("pbr_"), member_key(d.art_id)), want_layer},
    };
    for (const auto &k : kept) {
        SCOPED_TRACE(k.file.toStdString());
        EXPECT_EQ(read_image_file(tmp + QLatin1Char('/') + k.file), k.want);
    }
}

// A final mask or mask texture that cannot be written still fails the export, in
// both ways of rendering.
TEST(PbrExportInMemory, UnwritableMaskTextureFailsTheExport)
{
    const QString dir = test_output_dir();
    const Opened d = open(dir);
    ExtractorExportDocument memory(*d.extractor, *d.colors);
    FileRenderDocument files(*d.extractor, *d.colors);
    for (ExportDocument *doc :
         {static_cast<ExportDocument *>(&memory), static_cast<ExportDocument *>(&files)}) {
        const QString scene = dir + (doc == &memory ? QStringLiteral("/memory") : QStringLiteral("/files"));
        ASSERT_TRUE(QDir().mkpath(scene + QStringLiteral("/textures/mask_Gold_Foil.png/in_the_way")));
        Json layers = Json::array({layer("Gold Foil", Json::array({entry("Color", kRed, kRed)}))});
        PbrExportOptions o;
        o.res_val = 64;
        o.scene_dir_override = scene;
        EXPECT_THROW((void)export_pbr_scene_v2(*doc, layers, o), Error) << u8(scene);
    }
}
