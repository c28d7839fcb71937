// Images of a page: forms shared between forms, images with identical pixels and
// images too large to decode whole each get their element.

#include "core/analysis/image_scan.h"

#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_layers.h"

#include "analysis_documents.h"

#include "../../support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

using namespace zentile;
using namespace zentile::test;

namespace {

// Image elements as (xref, rounded x0) pairs, in element order.
std::vector<std::pair<int, int>> image_elements(const ColorExtractor &ce)
{
    std::vector<std::pair<int, int>> out;
    for (const ElementPtr &e : ce.elements)
        if (e->type == "image")
            out.emplace_back(e->xref, e->bbox ? static_cast<int>(std::lround(e->bbox->x0)) : -1);
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

} // namespace

TEST(ImageScan, FormsSharedByFormsKeepTheImagesAfterThem)
{
    // Fm1 and Fm2 both draw Fm3 (image A); Fm4, listed after them, holds image B.
    PdfBuilder b;
    const int a = b.add_image(12, 12, 200, 0, 0);
    const int bimg = b.add_image(14, 14, 0, 0, 200);
    const int fm3 = b.add_form("0 0 20 20", "", "q 20 0 0 20 0 0 cm /ImA Do Q", {{"ImA", a}});
    const int fm1 = b.add_form("0 0 20 20", "1 0 0 1 10 10", "/Fm3 Do", {{"Fm3", fm3}});
    const int fm2 = b.add_form("0 0 20 20", "1 0 0 1 50 10", "/Fm3 Do", {{"Fm3", fm3}});
    const int fm4 = b.add_form("0 0 20 20", "1 0 0 1 100 10", "q 20 0 0 20 0 0 cm /ImB Do Q", {{"ImB", bimg}});
    PdfPageSpec page;
    page.content = "/Fm1 Do /Fm2 Do /Fm4 Do\n";
    page.xobjects = {{"Fm1", fm1}, {"Fm2", fm2}, {"Fm4", fm4}};
    b.add_page(page);
    const Analysed an = analyse_pdf(b.bytes());

    std::vector<int> listed;
    for (const PageImage &pi : list_page_images(*an.ce->page))
        listed.push_back(pi.xref);
    EXPECT_EQ(listed, (std::vector<int>{a, bimg}));
    std::vector<int> forms;
    for (const PageForm &f : list_page_forms(*an.ce->page))
        forms.push_back(f.xref);
    // Listed by name (Fm3 under Fm1 and under Fm2), entered once.
    EXPECT_EQ(forms, (std::vector<int>{fm1, fm2, fm4, fm3, fm3}));

    // One element per placement MuPDF lists: A through Fm1 and Fm2, then B.
    EXPECT_EQ(image_elements(*an.ce), (Pairs{{a, 10}, {a, 50}, {bimg, 100}}));
}

TEST(ImageScan, ImagesWithIdenticalPixelsEachGetTheirElement)
{
    struct Case
    {
        const char *name;
        bool place_second; // the second image is drawn, or only listed in the resources
    };
    for (const Case c : {Case{"both placed", true}, Case{"second only listed", false}}) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        const int first = b.add_image(12, 12, 0, 200, 0);
        const int second = b.add_image(12, 12, 0, 200, 0);
        PdfPageSpec page;
        page.content = "q 30 0 0 30 10 10 cm /Im1 Do Q\n";
        if (c.place_second)
            page.content += "q 30 0 0 30 100 10 cm /Im2 Do Q\n";
        page.xobjects = {{"Im1", first}, {"Im2", second}};
        b.add_page(page);
        const Analysed an = analyse_pdf(b.bytes());

        const std::vector<ImagePlacement> placements = list_image_placements(*an.ce->page,
                                                                             list_page_images(*an.ce->page));
        ASSERT_EQ(placements.size(), c.place_second ? 2u : 1u);
        EXPECT_EQ(placements[0].xref, first); // the object drawn, not the last with its pixels
        for (const ImagePlacement &p : placements)
            EXPECT_EQ(p.same_pixels, (std::vector<int>{first, second}));
        if (c.place_second) {
            EXPECT_EQ(placements[1].xref, second);
            EXPECT_EQ(image_elements(*an.ce), (Pairs{{first, 10}, {second, 100}}));
        } else {
            // The unplaced twin takes the first display rectangle of its pixels.
            EXPECT_EQ(image_elements(*an.ce), (Pairs{{first, 10}, {second, 10}}));
        }
    }
}

TEST(ImageScan, ImagesAboveTheDigestCapAreTiedNotDropped)
{
    // Digests above the cap are read from the decoded samples in pieces: identical
    // samples agree, different ones do not.
    PdfBuilder b;
    const int one = b.add_image(40, 30, 10, 20, 30);
    const int twin = b.add_image(40, 30, 10, 20, 30);
    const int other = b.add_image(40, 30, 10, 20, 31);
    PdfPageSpec page;
    page.content = "q 40 0 0 30 10 10 cm /Im1 Do Q q 40 0 0 30 60 10 cm /Im3 Do Q\n";
    page.xobjects = {{"Im1", one}, {"Im2", twin}, {"Im3", other}};
    b.add_page(page);
    const auto doc = std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(b.bytes()));
    const PdfPage pdfpage(*doc, 0);
    const std::vector<PageImage> images = list_page_images(pdfpage);
    for (const long long cap : {0LL, image_digest_pixel_cap}) {
        SCOPED_TRACE(cap);
        const std::vector<ImagePlacement> placements = list_image_placements(pdfpage, images, cap);
        ASSERT_EQ(placements.size(), 2u);
        EXPECT_EQ(placements[0].xref, one);
        EXPECT_EQ(placements[0].same_pixels, (std::vector<int>{one, twin}));
        EXPECT_EQ(placements[1].xref, other);
        EXPECT_EQ(placements[1].same_pixels, (std::vector<int>{other}));
    }
}

TEST(ImageScan, AnImageOfOverAHundredMegapixelsGetsItsElement)
{
    // 10000 x 10001 one-bit pixels: above the cap, yet small in the file.
    PdfBuilder b;
    const int big = b.add_stream("<< /Type /XObject /Subtype /Image /Width 10000 /Height 10001"
                                 " /ColorSpace /DeviceGray /BitsPerComponent 1 >>",
                                 QByteArray(1250 * 10001, '\x55'));
    PdfPageSpec page;
    page.content = "q 80 0 0 60 10 20 cm /Im1 Do Q\n";
    page.xobjects = {{"Im1", big}};
    b.add_page(page);
    LogCapture log;
    const Analysed an = analyse_pdf(b.bytes());
    EXPECT_EQ(image_elements(*an.ce), (Pairs{{big, 10}}));
    EXPECT_EQ(log.count_prefix("IMAGES: Placed image"), 0);
}

TEST(ImageScan, ANonPdfDocumentReportsTheLayerScanAndItsUntiedPlacement)
{
    // MuPDF opens a PNG file as a one-page document that is not a PDF: the reveal
    // cannot serialise it, and its one placement has no image object.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    const QString path = test_output_dir() + QStringLiteral("/picture.png");
    ASSERT_TRUE(png.save(path, "PNG"));
    LogCapture log;
    const ColorExtractor ce(std::shared_ptr<PdfDocument>(PdfDocument::open_file(path)));
    EXPECT_EQ(log.count_prefix("IMAGES: Layer scan error (not a PDF document"), 1);
    EXPECT_EQ(log.count_prefix("IMAGES: Placed image 40x20 at Rect("), 1);
    EXPECT_TRUE(image_elements(ce).empty());
}

namespace {

std::vector<std::tuple<int, int, int, double, double, double, double>> placement_keys(
    const std::vector<ImagePlacement> &list)
{
    std::vector<std::tuple<int, int, int, double, double, double, double>> out;
    for (const ImagePlacement &p : list)
        out.emplace_back(p.xref, p.width, p.height, p.bbox.x0, p.bbox.y0, p.bbox.x1, p.bbox.y1);
    return out;
}

std::vector<bool> layer_states(const PdfDocument &doc)
{
    std::vector<bool> on;
    for (const LayerUiEntry &e : layer_ui_entries(doc))
        on.push_back(e.on);
    return on;
}

} // namespace

// The hidden layers switched on in the document itself list the placements a
// serialised copy with those layers on lists, and are off again afterwards.
TEST(ImageScan, HiddenLayersShownInTheOriginalListWhatACopyLists)
{
    std::vector<std::pair<std::string, std::unique_ptr<PdfDocument>>> docs;
    {
        PdfBuilder b;
        const int hidden = b.add_layer("Hidden", true);
        const int shown = b.add_layer("Shown", false);
        b.set_layer_order("[ " + std::to_string(hidden) + " 0 R " + std::to_string(shown) + " 0 R ]");
        const int a = b.add_image(20, 10, 255, 0, 0);
        const int c = b.add_image(30, 10, 0, 255, 0);
        PdfPageSpec page;
        page.content = "q 40 0 0 20 10 10 cm /Im1 Do Q\n"
                       "/OC /H BDC q 60 0 0 20 100 60 cm /Im2 Do Q EMC\n"
                       "/OC /S BDC q 30 0 0 30 20 80 cm /Im1 Do Q EMC\n";
        page.xobjects = {{"Im1", a}, {"Im2", c}};
        page.properties = {{"H", hidden}, {"S", shown}};
        b.add_page(page);
        docs.emplace_back("built", PdfDocument::open_pdf_bytes(b.bytes()));
    }
    for (const char *name : {"pdf/datalogics_Layers.pdf", "pdf/game_menu_placed_images.ai",
                             "pdf/beer_brand_label.ai", "pdf/datalogics_duckyspot.pdf"})
        if (const auto path = shared_fixture(QString::fromUtf8(name)))
            docs.emplace_back(name, PdfDocument::open_file(*path));

    for (const auto &[name, doc] : docs) {
        SCOPED_TRACE(name);
        const std::vector<LayerUiEntry> entries = layer_ui_entries(*doc);
        const std::vector<bool> before = layer_states(*doc);

        const auto copy = PdfDocument::open_pdf_bytes(doc->pdf_bytes());
        for (const LayerUiEntry &e : layer_ui_entries(*copy))
            if (!e.is_label)
                set_group_enabled(*copy, e.ocg, true);
        const PdfPage copy_page(*copy, 0);
        const auto from_copy = list_image_placements(copy_page, list_page_images(copy_page));

        std::vector<ImagePlacement> from_original;
        {
            PdfDocument::Lock lock = doc->lock();
            const HiddenLayersShown shown(*doc, entries);
            const PdfPage page(*doc, 0);
            from_original = list_image_placements(page, list_page_images(page));
        }
        EXPECT_EQ(placement_keys(from_original), placement_keys(from_copy));
        EXPECT_EQ(layer_states(*doc), before);
    }
    ASSERT_FALSE(docs.empty());
    EXPECT_EQ(layer_states(*docs[0].second), (std::vector<bool>{false, true}));
}
