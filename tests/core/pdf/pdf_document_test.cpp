#include "core/pdf/pdf_document.h"

#include "core/pdf/pdf_error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// A page with vector art, text, a half-transparent fill and an image.
QByteArray busy_page_pdf()
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    const int image = b.add_image(16, 8, 200, 40, 10);
    const int half = b.add_object("<< /Type /ExtGState /ca 0.5 >>");
    PdfPageSpec page;
    page.width = 300;
    page.height = 200;
    page.content = "1 0 0 rg 10 10 100 50 re f\n"
                   "0 0 1 RG 4 w 20 20 m 280 180 l S\n"
                   "q /G1 gs 0 0.5 0 rg 50 50 m 150 190 l 250 50 l h f Q\n"
                   "q 80 0 0 40 200 20 cm /Im1 Do Q\n"
                   "BT /F1 24 Tf 0 0 0 rg 30 150 Td (Zentile) Tj ET\n";
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", image}};
    page.ext_gstates = {{"G1", half}};
    b.add_page(page);
    return b.bytes();
}

} // namespace

TEST(PdfDocument, PageZeroRendersIdenticallyFromTwoThreads)
{
    const auto doc = PdfDocument::open_pdf_bytes(busy_page_pdf());
    const QImage reference = render_page(*doc, 72, true);
    ASSERT_EQ(reference.size(), QSize(300, 200));

    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        try {
            for (int i = 0; i < 25; ++i) {
                const QImage image = render_page(*doc, 72, true);
                if (image != reference)
                    ++mismatches;
                if (doc->page_rect(0).width() != 300)
                    ++mismatches;
            }
        } catch (const std::exception &) {
            ++failures;
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

TEST(PdfDocument, QImageMatchesMuPdfPngWriter)
{
    // The half-transparent fill and anti-aliased edges exercise the un-premultiplication.
    const auto doc = PdfDocument::open_pdf_bytes(busy_page_pdf());
    struct Case
    {
        const char *name;
        PdfColorSpace cs;
        bool alpha;
        QImage::Format format;
    };
    const Case cases[] = {
        {"rgb+alpha", PdfColorSpace::rgb, true, QImage::Format_RGBA8888},
        {"rgb", PdfColorSpace::rgb, false, QImage::Format_RGB888},
        {"gray", PdfColorSpace::gray, false, QImage::Format_Grayscale8},
        {"gray+alpha", PdfColorSpace::gray, true, QImage::Format_RGBA8888},
    };
    const QString dir = test_output_dir();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PdfPixmap pix = render_page_pixmap(*doc, 96, c.alpha, c.cs);
        const QImage image = pix.to_qimage();
        EXPECT_EQ(image.format(), c.format);
        const QString path = dir + QStringLiteral("/page.png");
        pix.save_png(path);
        const QImage written = QImage(path).convertToFormat(c.format);
        ASSERT_EQ(written.size(), image.size());
        EXPECT_TRUE(written == image);
        if (c.alpha) {
            // some pixel is partly transparent, so the comparison covered the rule
            bool partial = false;
            for (int y = 0; y < image.height() && !partial; ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int a = image.constScanLine(y)[x * 4 + 3];
                    if (a > 0 && a < 255) {
                        partial = true;
                        break;
                    }
                }
            EXPECT_TRUE(partial);
        }
    }
}

TEST(PdfDocument, LargeQImagesMatchMuPdfPngWriter)
{
    // Large enough for the conversion to run in bands on several cores.
    const auto doc = PdfDocument::open_pdf_bytes(busy_page_pdf());
    const QString path = test_output_dir() + QStringLiteral("/large.png");
    for (const PdfColorSpace cs : {PdfColorSpace::rgb, PdfColorSpace::gray}) {
        SCOPED_TRACE(cs == PdfColorSpace::rgb ? "rgb" : "gray");
        const PdfPixmap pix = render_page_pixmap(*doc, 600, true, cs);
        const QImage image = pix.to_qimage();
        ASSERT_GT(image.height(), 1000);
        pix.save_png(path);
        EXPECT_TRUE(QImage(path).convertToFormat(QImage::Format_RGBA8888) == image);
    }
}

TEST(PdfDocument, RotatedPageBoxIsTurned)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.width = 200;
    page.height = 100;
    page.rotate = 90;
    page.content = "0 0 0 rg 0 0 10 10 re f\n";
    b.add_page(page);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    EXPECT_EQ(doc->page_rotation(0), 90);
    const PageBox box = doc->page_rect(0);
    EXPECT_DOUBLE_EQ(box.width(), 100);
    EXPECT_DOUBLE_EQ(box.height(), 200);
    EXPECT_EQ(render_page(*doc, 72, false).size(), QSize(100, 200));
}

TEST(PdfDocument, BadFilesFailWithPdfError)
{
    const QString dir = test_output_dir();
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray pdf = busy_page_pdf();
    const Case cases[] = {
        {"empty.pdf", QByteArray()},
        {"notes.ai", QByteArray("Just some notes, not artwork.\n")},
        {"truncated.pdf", pdf.left(60)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write_file(dir + QLatin1Char('/') + QLatin1String(c.name), c.bytes);
        EXPECT_THROW(
            {
                const auto doc = PdfDocument::open_file(path);
                (void)PdfPage(*doc, 0);
            },
            PdfError);
    }
    EXPECT_THROW((void)PdfDocument::open_file(dir + QStringLiteral("/missing.pdf")), PdfError);
}

TEST(PdfDocument, MissingPageFailsWithPdfError)
{
    const auto doc = PdfDocument::open_pdf_bytes(busy_page_pdf());
    EXPECT_EQ(doc->page_count(), 1);
    EXPECT_THROW((void)PdfPage(*doc, 1), PdfError);
    EXPECT_THROW((void)doc->page_rect(-1), PdfError);
    EXPECT_THROW((void)render_page(*doc, 0, true), PdfError);
    EXPECT_THROW((void)render_page(*doc, 1e6, true), PdfError); // refused before allocating
}

TEST(PdfDocument, PdfBytesReopenWithSameObjects)
{
    const auto doc = PdfDocument::open_pdf_bytes(busy_page_pdf());
    const QByteArray bytes = doc->pdf_bytes();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(doc->pdf_bytes(), bytes); // cached
    const auto copy = PdfDocument::open_pdf_bytes(bytes);
    EXPECT_TRUE(render_page(*copy, 72, true) == render_page(*doc, 72, true));
}
