#include "core/pdf/pdf_display_list.h"

#include "core/pdf/pdf_call.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace zentile;
using namespace zentile::test;

namespace {

// The samples of two pixmaps are the same, byte for byte.
void expect_same_pixmap(const PdfPixmap &a, const PdfPixmap &b)
{
    fz_context *ctx = pdf_context();
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    ASSERT_EQ(fz_pixmap_components(ctx, a.fz()), fz_pixmap_components(ctx, b.fz()));
    ASSERT_EQ(fz_pixmap_x(ctx, a.fz()), fz_pixmap_x(ctx, b.fz()));
    ASSERT_EQ(fz_pixmap_y(ctx, a.fz()), fz_pixmap_y(ctx, b.fz()));
    const std::ptrdiff_t stride = fz_pixmap_stride(ctx, a.fz());
    ASSERT_EQ(stride, fz_pixmap_stride(ctx, b.fz()));
    const unsigned char *sa = fz_pixmap_samples(ctx, a.fz());
    const unsigned char *sb = fz_pixmap_samples(ctx, b.fz());
    int bad_rows = 0, first_bad = -1;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(sa + y * stride, sb + y * stride, size_t(stride)) != 0) {
            bad_rows += 1;
            if (first_bad < 0)
                first_bad = y;
        }
    EXPECT_EQ(bad_rows, 0) << "first differing row " << first_bad;
}

struct Mode
{
    double dpi;
    bool alpha;
    PdfColorSpace cs;
};

// Several resolutions, with and without alpha, grey and RGB.
const Mode kModes[] = {{72, false, PdfColorSpace::rgb},
                       {301, false, PdfColorSpace::rgb},
                       {301, true, PdfColorSpace::rgb},
                       {157.3, true, PdfColorSpace::gray},
                       {600, false, PdfColorSpace::rgb}};

void expect_list_equals_page_render(const PdfDocument &doc)
{
    const PdfDisplayList list(doc);
    for (const Mode &m : kModes) {
        SCOPED_TRACE(testing::Message()
                     << m.dpi << " dpi, alpha " << m.alpha << ", grey " << (m.cs == PdfColorSpace::gray));
        expect_same_pixmap(list.render(m.dpi, m.alpha, m.cs), render_page_pixmap(doc, m.dpi, m.alpha, m.cs));
    }
}

} // namespace

// Antialiased diagonal edges, thin strokes, text, an image, a blended transparency
// and a clipped shading.
TEST(PdfDisplayList, RenderEqualsPageRenderOnBuiltPage)
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    QByteArray pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels += QByteArray(1, char(i * 7)) + QByteArray(1, char(255 - i)) + QByteArray(1, char(i * 13));
    const int image = b.add_stream(
        "<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
        pixels);
    const int gs = b.add_object("<< /Type /ExtGState /ca 0.37 /CA 0.5 /BM /Multiply >>");
    const int shading = b.add_object(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 300 420] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 0.3 1] /N 1 >> "
        "/Extend [false false] >>");
    const int form =
        b.add_stream("<< /Type /XObject /Subtype /Form /BBox [0 0 300 420] /Resources << /Shading << /Sh1 " +
                         std::to_string(shading) + " 0 R >> >> >>",
                     QByteArray("q 30 300 m 270 380 l 200 410 l h W n /Sh1 sh Q"));
    PdfPageSpec page;
    page.width = 300;
    page.height = 420;
    std::string c;
    for (int i = 0; i < 40; ++i)
        c += "0." + std::to_string(i % 10) + " 0 1 RG 0.3 w " + std::to_string(5 + i * 7) + " 0 m " +
             std::to_string(300 - i * 3) + " 420 l S\n";
    c += "1 0 0 rg 10 10 m 290 37 l 150 410 l h f\n";
    c += "/Fm1 Do\n";
    c += "/GS1 gs 0 1 0 rg 40 40 200 300 re f\n";
    c += "q 120 0 0 330 90 40 cm /Im1 Do Q\n";
    c += "BT /F1 31 Tf 0 0 0 rg 20 200 Td 0.2 Tc (Banded ZENTILE) Tj ET\n";
    page.content = c;
    page.fonts = {{"F1", font}};
    page.xobjects = {{"Im1", image}, {"Fm1", form}};
    page.ext_gstates = {{"GS1", gs}};
    b.add_page(page);
    const auto doc = PdfDocument::open_file(b.save(test_output_dir() + QStringLiteral("/page.pdf")));
    expect_list_equals_page_render(*doc);

    // Several threads render one list at once while this one holds the document.
    const PdfDisplayList list(*doc);
    const PdfPixmap want = render_page_pixmap(*doc, 200, true);
    std::vector<std::thread> threads;
    std::vector<PdfPixmap> got;
    std::mutex m;
    {
        const PdfDocument::Lock held = doc->lock();
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                PdfPixmap p = list.render(200, true);
                const std::lock_guard<std::mutex> lock(m);
                got.push_back(std::move(p));
            });
        for (std::thread &t : threads)
            t.join();
    }
    ASSERT_EQ(got.size(), 4u);
    for (const PdfPixmap &p : got)
        expect_same_pixmap(p, want);
}

TEST(PdfDisplayList, RenderEqualsPageRenderOnRealFiles)
{
    const auto dir = shared_fixture(QStringLiteral("pdf"));
    if (!dir)
        GTEST_SKIP() << "the shared fixtures are not here";
    int files = 0;
    for (const QFileInfo &info : QDir(*dir).entryInfoList(QDir::Files, QDir::Name)) {
        SCOPED_TRACE(info.fileName().toStdString());
        const auto doc = PdfDocument::open_file(info.absoluteFilePath());
        expect_list_equals_page_render(*doc);
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(PdfDisplayList, RefusesBadResolutions)
{
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "0 0 0 rg 0 0 10 10 re f\n";
    b.add_page(page);
    const auto doc = PdfDocument::open_file(b.save(test_output_dir() + QStringLiteral("/small.pdf")));
    const PdfDisplayList list(*doc);
    EXPECT_THROW((void)list.render(0, false), PdfError);
    EXPECT_THROW((void)list.render(std::nan(""), false), PdfError);
    EXPECT_THROW((void)list.render(1e7, true), PdfError);
}
