#include "core/pdf/page_canvas.h"

#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/pdf_error.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// Same size, same format and the same pixels, row by row (the padding after a row
// is not a pixel).
void expect_same_pixels(const QImage &got, const QImage &want)
{
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.format(), QImage::Format_RGB888);
    ASSERT_EQ(want.format(), QImage::Format_RGB888);
    const size_t row = size_t(got.width()) * 3;
    int bad_rows = 0, first_bad = -1;
    for (int y = 0; y < got.height(); ++y)
        if (std::memcmp(got.constScanLine(y), want.constScanLine(y), row) != 0) {
            bad_rows += 1;
            if (first_bad < 0)
                first_bad = y;
        }
    EXPECT_EQ(bad_rows, 0) << "first differing row " << first_bad;
}

// Page 0 recorded, with its box.
struct Recorded
{
    explicit Recorded(const PdfDocument &doc)
    {
        const PdfPage page(doc, 0);
        bounds = page.bound();
        recording.emplace(page);
    }
    std::optional<PageRecording> recording;
    PageBox bounds;
};

// Resolutions whose rows are not a multiple of four bytes, small and large.
const double kDpis[] = {72, 101.3, 301, 457};

void expect_canvas_equals_page_render(const PdfDocument &doc, const double *dpis, size_t count)
{
    const Recorded r(doc);
    const PdfDisplayList list(doc);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(testing::Message() << dpis[i] << " dpi");
        const QImage got = render_recording_rgb(*r.recording, r.bounds, dpis[i]);
        expect_same_pixels(got, render_page(doc, dpis[i], false));
        expect_same_pixels(got, list.render_image(dpis[i], false));
    }
}

// Antialiased edges, thin strokes, text, images (one with a soft mask), a blend mode,
// a luminosity soft mask, an isolated knockout group and a clipped shading.
std::unique_ptr<PdfDocument> built_page(int rotate)
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    QByteArray pixels, alpha;
    for (int i = 0; i < 16 * 16; ++i) {
        pixels += QByteArray(1, char(i * 7)) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i * 13));
        alpha += QByteArray(1, char((i * 37) & 0xFF));
    }
    const int smask_image = b.add_stream(
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
        alpha);
    const int image = b.add_stream("<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace "
                                   "/DeviceRGB /BitsPerComponent 8 /SMask " +
                                       std::to_string(smask_image) + " 0 R >>",
                                   pixels);
    const int multiply = b.add_object("<< /Type /ExtGState /ca 0.37 /CA 0.5 /BM /Multiply >>");
    const int shading = b.add_object(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 420] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.3 1] /N 1 >> "
        "/Extend [false false] >>");
    const int shaded =
        b.add_stream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 420] /Resources << /Shading << /Sh1 " +
                         std::to_string(shading) + " 0 R >> >> >>",
                     QByteArray("q 30 300 m 270 380 l 200 410 l h W n /Sh1 sh Q"));
    // A luminosity mask: a grey ramp of rectangles over black.
    std::string ramp = "0 g 0 0 300 420 re f\n";
    for (int i = 0; i < 10; ++i)
        ramp += "0." + std::to_string(i) + " g " + std::to_string(20 + i * 26) + " 60 26 300 re f\n";
    const int mask_form = b.add_stream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 420] "
                                       "/Group << /S /Transparency /CS /DeviceRGB >> >>",
                                       QByteArray::fromStdString(ramp));
    const int soft = b.add_object("<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                  std::to_string(mask_form) + " 0 R >> >>");
    const int half = b.add_object("<< /Type /ExtGState /ca 0.6 /BM /Screen >>");
    const int knockout = b.add_stream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 420] "
                                      "/Group << /S /Transparency /I true /K true >> "
                                      "/Resources << /ExtGState << /G3 " +
                                          std::to_string(half) + " 0 R >> >> >>",
                                      QByteArray("/G3 gs 1 0 1 rg 50 100 120 120 re f "
                                                 "0 1 1 rg 110 160 120 120 re f"));
    PdfPageSpec page;
    page.width = 300;
    page.height = 420;
    page.rotate = rotate;
    std::string c;
    for (int i = 0; i < 40; ++i)
        c += "0." + std::to_string(i % 10) + " 0 1 RG 0.3 w " + std::to_string(5 + i * 7) + " 0 m " +
             std::to_string(300 - i * 3) + " 420 l S\n";
    c += "1 0 0 rg 10 10 m 290 37 l 150 410 l h f\n";
    c += "/Fm1 Do\n";
    c += "q /GS1 gs 0 1 0 rg 40 40 200 300 re f Q\n";
    c += "q /GS2 gs 0 0 1 rg 0 0 300 420 re f Q\n";
    c += "/Fm2 Do\n";
    c += "q 120 0 0 330 90 40 cm /Im1 Do Q\n";
    c += "BT /F1 31 Tf 0 0 0 rg 20 200 Td 0.2 Tc (Canvas ZENTILE) Tj ET\n";
    page.content = c;
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", image}, {"Fm1", shaded}, {"Fm2", knockout}};
    page.ext_gstates = {{"GS1", multiply}, {"GS2", soft}};
    b.add_page(page);
    return PdfDocument::open_pdf_bytes(b.bytes());
}

} // namespace

TEST(PageCanvas, EqualsPageRenderOnBuiltPages)
{
    for (const int rotate : {0, 90}) {
        SCOPED_TRACE(testing::Message() << "rotated " << rotate);
        const auto doc = built_page(rotate);
        expect_canvas_equals_page_render(*doc, kDpis, std::size(kDpis));
    }
}

TEST(PageCanvas, EqualsPageRenderOnRealFiles)
{
    const auto dir = shared_fixture(QStringLiteral("pdf"));
    if (!dir)
        GTEST_SKIP() << "the shared fixtures are not here";
    int files = 0;
    for (const QFileInfo &info : QDir(*dir).entryInfoList(QDir::Files, QDir::Name)) {
        SCOPED_TRACE(info.fileName().toStdString());
        const auto doc = PdfDocument::open_file(info.absoluteFilePath());
        // And at the base texture's resolution for 4096 pixels on the larger side.
        const PageBox box = doc->page_rect(0);
        const double dpis[] = {72, 301, 4096 * 72.0 / std::max(box.width(), box.height())};
        expect_canvas_equals_page_render(*doc, dpis, std::size(dpis));
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(PageCanvas, ThreadsDrawOneRecordingAtOnce)
{
    const auto doc = built_page(0);
    const Recorded r(*doc);
    const QImage want = render_page(*doc, 200, false);
    std::vector<QImage> got(4);
    {
        // Threads of their own, and bands of a parallel call (which fill on their thread).
        std::vector<std::thread> threads;
        const PdfDocument::Lock held = doc->lock(); // the recording needs no document
        for (size_t t = 0; t < 2; ++t)
            threads.emplace_back([&, t] { got[t] = render_recording_rgb(*r.recording, r.bounds, 200); });
        parallel_for(2, 2, [&](size_t i) { got[2 + i] = render_recording_rgb(*r.recording, r.bounds, 200); });
        for (std::thread &t : threads)
            t.join();
    }
    for (const QImage &img : got)
        expect_same_pixels(img, want);
}

TEST(PageCanvas, ImageOutlivesRecordingAndOperation)
{
    const auto doc = built_page(0);
    QImage kept;
    {
        const OperationBuffers buffers;
        const Recorded r(*doc);
        kept = render_recording_rgb(*r.recording, r.bounds, 150);
        QImage copy = kept;
        copy.setPixel(0, 0, qRgb(1, 2, 3)); // detaches: the render stays as drawn
    }
    expect_same_pixels(kept, render_page(*doc, 150, false));
}

TEST(PageCanvas, RefusesBadResolutions)
{
    const auto doc = built_page(0);
    const Recorded r(*doc);
    EXPECT_THROW((void)render_recording_rgb(*r.recording, r.bounds, 0), PdfError);
    EXPECT_THROW((void)render_recording_rgb(*r.recording, r.bounds, -3), PdfError);
    EXPECT_THROW((void)render_recording_rgb(*r.recording, r.bounds, std::nan("")), PdfError);
    EXPECT_THROW((void)render_recording_rgb(*r.recording, r.bounds, 1e7), PdfError);
}
