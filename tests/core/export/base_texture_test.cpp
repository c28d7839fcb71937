// The base texture rendered from documents built here.

#include "core/export/base_texture.h"

#include "core/pdf/pdf_display_list.h"
#include "core/pdf/pdf_document.h"
#include "core/raster/image_files.h"
#include "core/raster/raster_rules.h"
#include "core/util/error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// Converting to RGBA gives the pixel checks one format, so the expected colours can name an alpha
// value whatever layout the reader returned.
QImage load(const QString &path)
{
    return to_rgba(read_image_file(path));
}

// The colour type in the file's header (6: RGBA); -1 when it is no PNG.
int png_colour_type(const QString &path)
{
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(26) : QByteArray();
    return head.size() == 26 && head.startsWith("\x89PNG") ? int(uchar(head[25])) : -1;
}

QString out(const QString &name)
{
    return QDir(test_output_dir()).filePath(name);
}

} // namespace

TEST(BaseTexture, HidesCutLinesAndRestoresThem)
{
    // Red square on the cut-line layer, green on an ordinary layer, over blue.
    struct Case
    {
        const char *name;
        bool cut_off; // the cut-line layer starts switched off
    };
    for (const Case c : {Case{"cut lines on", false}, Case{"cut lines already off", true}}) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        const int art = b.add_layer("Art");
        const int cut = b.add_layer("ZT_CUT", c.cut_off);
        PdfPageSpec page;
        page.content = "0 0 1 rg 0 0 200 100 re f\n"
                       "/OC /L1 BDC 1 0 0 rg 10 10 30 30 re f EMC\n"
                       "/OC /L2 BDC 0 1 0 rg 60 10 30 30 re f EMC\n";
        page.properties = {{"L1", cut}, {"L2", art}};
        b.add_page(page);
        const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
        QDir folder(out(QStringLiteral("base_cut")));
        folder.removeRecursively();
        ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
        const QString path = folder.filePath(QStringLiteral("cut.png"));
        export_base_texture(*doc, std::nullopt, 200, path);
        // Written whole: nothing but the texture is left in its folder.
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                   QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("cut.png")});
        const QImage img = load(path);
        ASSERT_EQ(img.size(), QSize(200, 100));
        EXPECT_EQ(img.pixelColor(25, 75), QColor(0, 0, 255, 255)); // cut line hidden
        EXPECT_EQ(img.pixelColor(75, 75), QColor(0, 255, 0, 255)); // other layers stay
        // Afterwards the document is as it was: the cut line shows again, or stays off.
        const QImage after = render_page(*doc, 72, false);
        EXPECT_EQ(after.pixelColor(25, 75), c.cut_off ? QColor(0, 0, 255) : QColor(255, 0, 0));
        EXPECT_EQ(after.pixelColor(75, 75), QColor(0, 255, 0));
    }
}

TEST(BaseTexture, RoiCropWideningAndDpiRules)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "1 0 0 rg 0 0 100 100 re f 0 0 1 rg 100 0 100 100 re f\n";
    b.add_page(page);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    const QString path = out(QStringLiteral("roi.png"));
    struct Case
    {
        const char *name;
        std::optional<NormRect> roi;
        int res;
        const char *type;
        QSize size;
    };
    const Case cases[] = {
        {"whole page", std::nullopt, 200, "Planar", {200, 100}},
        {"whole page cylindrical", std::nullopt, 200, "Cylindrical", {628, 100}},
        {"right half", NormRect{0.5, 0.0, 0.5, 1.0}, 200, "planar", {200, 200}},
        {"right half cylindrical", NormRect{0.5, 0.0, 0.5, 1.0}, 200, "cylindrical", {628, 200}},
        {"zero width: DPI from the height, uncropped",
         NormRect{0.5, 0.0, 0.0, 0.5},
         100,
         "Cylindrical",
         {400, 200}},
        {"empty ROI: the page's larger side", NormRect{0.5, 0.5, 0.0, 0.0}, 400, "Cylindrical", {400, 200}},
        {"small ROI clamps at 600", NormRect{0.0, 0.0, 0.05, 0.05}, 4096, "Unwrap_uv", {83, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        export_base_texture(*doc, c.roi, c.res, path, QString::fromLatin1(c.type));
        const QImage img = load(path);
        EXPECT_EQ(img.size(), c.size);
    }
    export_base_texture(*doc, NormRect{0.5, 0.0, 0.5, 1.0}, 200, path, QStringLiteral("Cylindrical"));
    const QImage wide = load(path);
    EXPECT_EQ(wide.pixelColor(213, 100), QColor(0, 0, 0, 0));
    EXPECT_EQ(wide.pixelColor(214, 100), QColor(0, 0, 255, 255));
    EXPECT_EQ(wide.pixelColor(413, 100), QColor(0, 0, 255, 255));
    EXPECT_EQ(wide.pixelColor(414, 100), QColor(0, 0, 0, 0));
}

TEST(BaseTexture, WithoutLayersRendersUnchanged)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "0 1 0 rg 10 10 30 30 re f\n";
    b.add_page(page);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    const QString path = out(QStringLiteral("plain.png"));
    export_base_texture(*doc, std::nullopt, 200, path);
    const QImage img = load(path);
    EXPECT_EQ(img.pixelColor(25, 75), QColor(0, 255, 0, 255));
    // A point outside the square, where the page paints nothing, comes out opaque white rather
    // than transparent.
    EXPECT_EQ(img.pixelColor(100, 50), QColor(255, 255, 255, 255));
    // A target folder that does not exist is reported by an exception, not by a return value.
    EXPECT_THROW(export_base_texture(*doc, std::nullopt, 200, QStringLiteral("/nonexistent/b.png")), Error);
}

// The file and the image hold the pixels of the page recorded with the cut lines
// hidden and drawn as a page render, on every real file and on a cut-line page.
TEST(BaseTexture, FileAndImageHoldThePageRender)
{
    std::vector<std::pair<std::string, std::unique_ptr<PdfDocument>>> docs;
    {
        PdfBuilder b;
        const int cut = b.add_layer("ZT_CUT");
        const int gs = b.add_object("<< /Type /ExtGState /ca 0.4 /BM /Multiply >>");
        PdfPageSpec page;
        page.width = 301;
        page.height = 173;
        page.content = "0 0.5 1 rg 3 3 m 290 17 l 150 170 l h f\n"
                       "/G1 gs 1 0 0 rg 40 20 200 100 re f\n"
                       "/OC /L1 BDC 0 0 0 RG 2 w 10 10 m 280 160 l S EMC\n";
        page.properties = {{"L1", cut}};
        page.ext_gstates = {{"G1", gs}};
        b.add_page(page);
        docs.emplace_back("built cut-line page", PdfDocument::open_pdf_bytes(b.bytes()));
    }
    if (const auto dir = shared_fixture(QStringLiteral("pdf")))
        for (const QFileInfo &info : QDir(*dir).entryInfoList(QDir::Files, QDir::Name))
            docs.emplace_back(info.fileName().toStdString(), PdfDocument::open_file(info.absoluteFilePath()));
    else
        std::printf("the shared fixtures are not here: built page only\n");
    const QString path = out(QStringLiteral("same.png"));
    for (const auto &[name, doc] : docs) {
        for (const int res : {1024, 4096}) {
            SCOPED_TRACE(testing::Message() << name << " at " << res);
            QImage want;
            {
                std::optional<PdfDisplayList> list;
                int dpi = 0;
                {
                    const PdfDocument::Lock lock = doc->lock();
                    const PageBox box = doc->page_rect(0);
                    dpi = export_base_dpi(res, PageSize{box.width(), box.height()}, NormRect{0, 0, 1, 1});
                    const CutLinesHidden hidden(*doc);
                    list.emplace(*doc);
                }
                want = list->render_image(dpi, false);
            }
            const QImage img = render_base_texture(*doc, std::nullopt, res);
            EXPECT_EQ(img.format(), QImage::Format_RGB888);
            EXPECT_EQ(img, want);
            export_base_texture(*doc, std::nullopt, res, path);
            EXPECT_EQ(png_colour_type(path), 6);
            EXPECT_EQ(load(path), to_rgba(want));
        }
    }
}

// Every ROI cut and widening gives the texture of the page converted to RGBA, cut
// with transparent margins and widened, as an image and as the file.
TEST(BaseTexture, CutsEqualTheConvertedPageCutAndWidened)
{
    PdfBuilder b;
    const int gs = b.add_object("<< /Type /ExtGState /ca 0.5 >>");
    PdfPageSpec page;
    page.width = 203;
    page.height = 131;
    page.content = "1 0.5 0 rg 0 0 203 131 re f 0 0 1 rg 7 3 m 190 30 l 90 128 l h f\n"
                   "/G1 gs 0 1 0 rg 20 20 150 90 re f\n";
    page.ext_gstates = {{"G1", gs}};
    b.add_page(page);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    struct Case
    {
        const char *name;
        std::optional<NormRect> roi;
        const char *type;
    };
    const Case cases[] = {
        {"whole page", std::nullopt, "Planar"},
        {"whole page cylindrical", std::nullopt, "Cylindrical"},
        {"inside", NormRect{0.21, 0.13, 0.47, 0.61}, "Planar"},
        {"inside cylindrical", NormRect{0.21, 0.13, 0.47, 0.61}, "cylindrical"},
        {"past the right and bottom", NormRect{0.6, 0.7, 0.55, 0.5}, "Planar"},
        {"past the left and top, cylindrical", NormRect{-0.2, -0.1, 0.5, 0.4}, "Cylindrical"},
        {"around the page", NormRect{-0.25, -0.25, 1.5, 1.5}, "Cylindrical"},
        {"off the page", NormRect{1.5, 0.2, 0.3, 0.3}, "Cylindrical"},
        {"off the page, planar", NormRect{0.2, 1.5, 0.3, 0.3}, "Planar"},
        {"empty box, cylindrical", NormRect{0.5, 0.5, 0.0, 0.0}, "Cylindrical"},
    };
    const QString path = out(QStringLiteral("cut.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString type = QString::fromLatin1(c.type);
        const PageBox box = doc->page_rect(0);
        const int dpi = export_base_dpi(700, PageSize{box.width(), box.height()}, c.roi);
        const QImage page_render = render_page(*doc, dpi, false);
        const QRect crop_box = roi_crop_box(c.roi.value_or(NormRect{0, 0, 1, 1}), page_render.size());
        QImage want = page_render;
        if (!crop_box.isEmpty() && (is_cylindrical(type) || crop_box != page_render.rect())) {
            const bool margins = is_cylindrical(type) || !page_render.rect().contains(crop_box);
            want = crop(margins ? to_rgba(page_render) : page_render, crop_box, RasterFill::zero());
            if (is_cylindrical(type))
                want = widen_cylindrical(want, RasterFill::zero());
        }
        const QImage img = render_base_texture(*doc, c.roi, 700, type);
        EXPECT_EQ(img, want);
        export_base_texture(*doc, c.roi, 700, path, type);
        EXPECT_EQ(png_colour_type(path), 6);
        EXPECT_EQ(load(path), to_rgba(want));
    }
}
