// The page interpreted once: line art collected while the page is recorded, texts and
// image placements read from the recording, image digests made on several threads and
// kept. Each must give exactly what a separate run of the page gives.

#include "core/analysis/image_scan.h"
#include "core/analysis/lineart_device.h"
#include "core/analysis/text_spans.h"
#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_layers.h"

#include "../analysis/analysis_documents.h"

#include "../../support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

using namespace zentile;
using namespace zentile::test;

namespace {

// Empty clips, dashes, an even-odd ring, a layer, text, two images with the same
// pixels and a form.
QByteArray mixed_document()
{
    PdfBuilder b;
    const int art = b.add_layer("Art");
    const int font = b.add_font("Helvetica");
    const int im1 = b.add_image(12, 12, 0, 200, 0);
    const int im2 = b.add_image(12, 12, 0, 200, 0);
    const int im3 = b.add_image(40, 30, 200, 0, 90);
    PdfPageSpec page;
    page.content = "q 0 0 50 50 re W n Q\n"
                   "q 10 10 5 5 re W n Q q 20 20 5 5 re W* n Q\n"
                   "0 1 0 RG 4 w [6 4] 0 d 10 90 m 190 90 l S\n"
                   "1 0 1 rg 100 10 60 60 re 115 25 30 30 re f*\n"
                   "/OC /Art BDC 0 0 1 RG 1 w 10 95 m 50 95 l S EMC\n"
                   "BT /F1 12 Tf 1 0 0 rg 10 70 Td (Red) Tj 0 0 1 rg ( Blue) Tj ET\n"
                   "q 30 0 0 30 10 10 cm /Im1 Do Q q 30 0 0 30 100 10 cm /Im2 Do Q\n"
                   "q 100 20 30 30 re W n 40 0 0 30 100 20 cm /Im3 Do Q\n";
    page.properties = {{"Art", art}};
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", im1}, {"Im2", im2}, {"Im3", im3}};
    b.add_page(page);
    return b.bytes();
}

void expect_one_pass_equals_separate_runs(const PdfDocument &doc)
{
    const PdfPage page(doc, 0);
    std::set<std::string> names;
    for (const OptionalContentGroup &g : optional_content_groups(doc))
        names.insert(g.name);

    const std::vector<PageDrawing> alone = collect_page_drawings(page, names);
    std::unique_ptr<PageRecording> recording;
    const std::vector<PageDrawing> recorded = collect_page_drawings(page, names, &recording);
    ASSERT_TRUE(recording);
    EXPECT_EQ(recorded, alone);

    EXPECT_EQ(collect_text_spans(page, recording.get()), collect_text_spans(page));

    const std::vector<PageImage> images = list_page_images(page);
    const std::vector<ImagePlacement> placed = list_image_placements(page, images);
    ImageDigests digests;
    EXPECT_EQ(list_image_placements(page, images, image_digest_pixel_cap, recording.get(), &digests), placed);
    // a second scan takes every digest from the first
    const std::size_t kept = digests.by_xref.size();
    EXPECT_EQ(list_image_placements(page, images, image_digest_pixel_cap, nullptr, &digests), placed);
    EXPECT_EQ(digests.by_xref.size(), kept);
}

} // namespace

TEST(PageRecording, OnePassReadsWhatSeparateRunsRead)
{
    {
        SCOPED_TRACE("built page");
        const auto doc = PdfDocument::open_pdf_bytes(mixed_document());
        expect_one_pass_equals_separate_runs(*doc);
        const PdfPage page(*doc, 0);
        EXPECT_EQ(list_image_placements(page, list_page_images(page)).size(), 3u);
    }
    const auto dir = shared_fixture(QStringLiteral("pdf"));
    if (!dir)
        GTEST_SKIP() << "shared fixtures absent (../shared/fixtures/pdf): real documents skipped";
    for (const QFileInfo &info : QDir(*dir).entryInfoList(QDir::Files)) {
        SCOPED_TRACE(info.fileName().toStdString());
        expect_one_pass_equals_separate_runs(*PdfDocument::open_file(info.absoluteFilePath()));
    }
}

TEST(PageRecording, CachedDigestsDecideTies)
{
    // A digest kept from an earlier scan is used as it is: here a made-up one that
    // separates two images with the same pixels.
    const auto doc = PdfDocument::open_pdf_bytes(mixed_document());
    const PdfPage page(*doc, 0);
    const std::vector<PageImage> images = list_page_images(page);
    ImageDigests digests;
    const std::vector<ImagePlacement> placed = list_image_placements(page, images, image_digest_pixel_cap,
                                                                     nullptr, &digests);
    ASSERT_EQ(placed.size(), 3u);
    ASSERT_EQ(placed[0].same_pixels.size(), 2u);
    digests.by_xref[placed[0].same_pixels[1]] = std::array<unsigned char, 16>{1, 2, 3};
    const std::vector<ImagePlacement> again = list_image_placements(page, images, image_digest_pixel_cap,
                                                                    nullptr, &digests);
    EXPECT_EQ(again[0].same_pixels, (std::vector<int>{placed[0].same_pixels[0]}));
}
