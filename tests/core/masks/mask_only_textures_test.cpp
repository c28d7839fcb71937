// Mask-only textures over documents built here.

#include "core/masks/mask_only_textures.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/raster_rules.h"
#include "core/util/error.h"

#include "../../support/test_support.h"
#include "preview_documents.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

using namespace zentile;
using namespace zentile::test;

namespace {

// A4 covered by one black ink.
QString a4_pdf(const QString &path)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.width = 595;
    page.height = 842;
    page.content = "0 0 0 rg 0 0 595 842 re f\n";
    b.add_page(page);
    return b.save(path);
}

// The document, recording the resolutions asked for.
class RecordingDocument : public ExtractorExportDocument
{
public:
    using ExtractorExportDocument::ExtractorExportDocument;
    QImage render_page_rgb(int dpi) override
    {
        page_dpis.push_back(dpi);
        return ExtractorExportDocument::render_page_rgb(dpi);
    }
    QImage render_color_mask(const QString &key, int dpi) override
    {
        member_dpis.push_back(dpi);
        return ExtractorExportDocument::render_color_mask(key, dpi);
    }
    PlacedImage render_color_mask_part(const QString &key, int dpi) override
    {
        member_dpis.push_back(dpi);
        return ExtractorExportDocument::render_color_mask_part(key, dpi);
    }
    std::vector<int> page_dpis;
    std::vector<int> member_dpis;
};

using Opened = OpenedDocument<RecordingDocument>;

Opened open_doc(const QString &pdf)
{
    return open_document<RecordingDocument>(pdf);
}

Json ink_group(const char *name, const char *key)
{
    return Json{{"name", name}, {"layers", Json::array({Json{{"id", key}, {"name", key}, {"type", "Color"}}})}};
}

int max_value(const QImage &grey)
{
    int m = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            m = std::max(m, int(grey.constScanLine(y)[x]));
    return m;
}

} // namespace

TEST(MaskOnlyTextures, TwoGroupsWriteTheFolderLayoutWithCoverageMasks)
{
    Opened o = open_doc(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    const QString textures = test_output_dir() + QStringLiteral("/Textures");
    ASSERT_TRUE(QDir().mkpath(textures));
    MaskOnlyJob job;
    job.textures_dir = textures;
    job.res = 1024;
    MaskOnlyProduct p;
    p.name = QStringLiteral("Red Bottle!");
    p.shader_groups = Json::array({ink_group("Gold Foil", kRedInk), ink_group("Noir", kBlackInk)});
    job.products.push_back(p);
    std::vector<std::optional<int>> progress;
    RenderHooks hooks;
    hooks.progress = [&](std::optional<int> v) { progress.push_back(v); };

    write_mask_only_textures(*o.doc, job, hooks);

    const QString folder = textures + QStringLiteral("/Red Bottle_");
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("Gold_Foil_mask.png"), QStringLiteral("Noir_mask.png"),
                                  QStringLiteral("base_color.png")}));
    // 1024 across the page's larger side: 368 dpi, 1023 x 512 pixels (MuPDF's rounding).
    ASSERT_EQ(o.doc->page_dpis, std::vector<int>{368});
    const QImage base = read_image_file(folder + QStringLiteral("/base_color.png"));
    ASSERT_EQ(base.size(), QSize(1023, 512));
    EXPECT_TRUE(base.hasAlphaChannel());
    for (const char *name : {"Gold_Foil_mask.png", "Noir_mask.png"}) {
        SCOPED_TRACE(name);
        const QImage mask = read_image_file(folder + QLatin1Char('/') + QString::fromLatin1(name));
        EXPECT_EQ(mask.size(), base.size());
        EXPECT_EQ(mask.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(alpha_channel(mask).pixelColor(0, 0), QColor(255, 255, 255));
        EXPECT_EQ(max_value(to_grey(mask)), 255);
    }
    // The black ink's mask is full coverage where it paints, and the base's alpha is
    // the merged masks.
    const QImage noir = to_grey(read_image_file(folder + QStringLiteral("/Noir_mask.png")));
    EXPECT_EQ(noir.constScanLine(int(20 / 100.0 * 511))[int(180 / 200.0 * 1022)], 255);
    const QImage alpha = alpha_channel(base);
    EXPECT_EQ(alpha.constScanLine(int(20 / 100.0 * 511))[int(180 / 200.0 * 1022)], 255);
    EXPECT_EQ(alpha.constScanLine(int(60 / 100.0 * 511))[int(40 / 200.0 * 1022)], 255);
    EXPECT_EQ(alpha.constScanLine(int(10 / 100.0 * 511))[int(100 / 200.0 * 1022)], 0);
    // Base, then each mask: 33, 66, 100.
    EXPECT_EQ(progress, (std::vector<std::optional<int>>{33, 66, 100}));
}

TEST(MaskOnlyTextures, A4WithoutRoiRendersAt87DpiOnA718By1017Canvas)
{
    Opened o = open_doc(a4_pdf(test_output_dir() + QStringLiteral("/a4.pdf")));
    const PageSize page{595, 842};
    ASSERT_EQ(export_mask_dpi(1024, page, std::nullopt), 87);
    ASSERT_EQ(page_canvas_size(page, 87), QSize(718, 1017));
    MaskOnlyJob job;
    job.textures_dir = test_output_dir();
    job.res = 1024;
    MaskOnlyProduct p;
    p.name = QStringLiteral("A4");
    p.shader_groups = Json::array({ink_group("Black", kBlackInk)});
    job.products.push_back(p);
    write_mask_only_textures(*o.doc, job, {});

    EXPECT_EQ(o.doc->page_dpis, std::vector<int>{87});
    EXPECT_EQ(o.doc->member_dpis, std::vector<int>{87});
    const QImage base = read_image_file(job.textures_dir + QStringLiteral("/A4/base_color.png"));
    const QImage mask = to_grey(read_image_file(job.textures_dir + QStringLiteral("/A4/Black_mask.png")));
    // The page render is MuPDF's 719 x 1018; the mask canvas 718 x 1017 is cut to that
    // box, so its last column and row lie outside the canvas.
    ASSERT_EQ(base.size(), QSize(719, 1018));
    ASSERT_EQ(mask.size(), QSize(719, 1018));
    EXPECT_EQ(mask.constScanLine(500)[700], 255);
    EXPECT_EQ(mask.constScanLine(500)[718], 0);
    EXPECT_EQ(mask.constScanLine(1000)[300], 255);
    EXPECT_EQ(mask.constScanLine(1017)[300], 0);
}

TEST(MaskOnlyTextures, CylindricalProductsWidenBaseAndMasks)
{
    Opened o = open_doc(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    struct Case
    {
        const char *what;
        Json projection;
        QString staging_type;
        int width;
    };
    const Case cases[] = {
        {"params say Cylindrical", Json{{"type", "Cylindrical"}}, QStringLiteral("Planar"), 1570},
        {"params beat the staging type", Json{{"type", "Planar"}}, QStringLiteral("Cylindrical"), 500},
        {"lower case does not widen", Json{{"type", "cylindrical"}}, QString(), 500},
        {"without params the staging type decides", Json(), QStringLiteral("Cylindrical"), 1570},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Json product{{"name", "Can"}};
        if (!c.projection.is_null())
            product["projection_params"] = c.projection;
        MaskOnlyJob job;
        job.textures_dir = test_output_dir();
        // 500 across 200 points: 180 dpi, a 500 x 250 base.
        job.res = 500;
        MaskOnlyProduct p;
        p.name = QStringLiteral("Can");
        p.roi = NormRect{0.0, 0.0, 1.0, 1.0};
        p.cylindrical = mask_only_cylindrical(product, c.staging_type);
        p.shader_groups = Json::array({ink_group("Red", kRedInk)});
        job.products.push_back(p);
        write_mask_only_textures(*o.doc, job, {});
        const QImage base = read_image_file(job.textures_dir + QStringLiteral("/Can/base_color.png"));
        const QImage mask = read_image_file(job.textures_dir + QStringLiteral("/Can/Red_mask.png"));
        EXPECT_EQ(base.size(), QSize(c.width, 250));
        EXPECT_EQ(mask.size(), QSize(c.width, 250));
    }
}

TEST(MaskOnlyTextures, BoxUnwrapGivesResSquaresAndStaleMasksJoinTheAlpha)
{
    Opened o = open_doc(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    const QString root = test_output_dir();
    // An earlier run's mask in the folder of a product with no groups.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Box")));
    write_grey_png(root + QStringLiteral("/Box/old_mask.png"), QSize(64, 64), 200);

    MaskOnlyJob job;
    job.textures_dir = root;
    job.res = 256;
    job.multi_rois = {NormRect{0.1, 0.4, 0.2, 0.4}};
    MaskOnlyProduct box;
    box.name = QStringLiteral("Box");
    box.roi = NormRect{0.5, 0.5, 0.2, 0.2};
    box.cylindrical = true;
    MaskOnlyProduct named;
    named.name = QString(); // writes into the Textures folder itself
    named.shader_groups = Json::array({ink_group("Red", kRedInk)});
    job.products = {box, named};
    write_mask_only_textures(*o.doc, job, {});

    const QImage box_base = read_image_file(root + QStringLiteral("/Box/base_color.png"));
    ASSERT_EQ(box_base.size(), QSize(256, 256));
    // The stale mask alone makes the alpha of a product without groups.
    EXPECT_EQ(alpha_channel(box_base).pixelColor(128, 128).red(), 200);
    const QImage mask = read_image_file(root + QStringLiteral("/Red_mask.png"));
    ASSERT_EQ(mask.size(), QSize(256, 256));
    EXPECT_EQ(read_image_file(root + QStringLiteral("/base_color.png")).size(), QSize(256, 256));
}

TEST(MaskOnlyTextures, AlphaSumClipsInsteadOfWrapping)
{
    Opened o = open_doc(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    const QString root = test_output_dir();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/P")));
    write_grey_png(root + QStringLiteral("/P/a_mask.png"), QSize(10, 10), 200);
    write_grey_png(root + QStringLiteral("/P/b_mask.png"), QSize(10, 10), 200);
    MaskOnlyJob job;
    job.textures_dir = root;
    job.res = 200;
    MaskOnlyProduct p;
    p.name = QStringLiteral("P");
    job.products = {p};
    write_mask_only_textures(*o.doc, job, {});
    const QImage base = read_image_file(root + QStringLiteral("/P/base_color.png"));
    EXPECT_EQ(alpha_channel(base).pixelColor(50, 50).red(), 255);
}

TEST(MaskOnlyTextures, AnUnwritableMaskEndsTheRunAndLeavesWholeFilesOnly)
{
    Opened o = open_doc(build_label_pdf(test_output_dir() + QStringLiteral("/label.pdf")));
    const QString root = test_output_dir();
    // A folder where the first mask file would go: that write fails.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/P/Gold_mask.png")));
    MaskOnlyJob job;
    job.textures_dir = root;
    job.res = 256;
    MaskOnlyProduct p;
    p.name = QStringLiteral("P");
    p.shader_groups = Json::array({ink_group("Gold", kRedInk), ink_group("Noir", kBlackInk)});
    job.products = {p};
    EXPECT_THROW(write_mask_only_textures(*o.doc, job, {}), Error);
    // The base was written whole before; nothing else, and no temporary leftovers.
    EXPECT_EQ(QDir(root + QStringLiteral("/P")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("base_color.png")});
    EXPECT_FALSE(read_image_file(root + QStringLiteral("/P/base_color.png")).isNull());
}
