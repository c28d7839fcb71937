// Compound paths filled with the non-zero rule: the member masks keep each subpath's
// drawing direction, so a hole drawn the other way stays a hole, as on the page.

#include "core/masks/member_masks.h"

#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"

#include "../../support/pdf_builder.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace zentile;
using namespace zentile::test;

namespace {

// A circle of four Béziers around (cx, cy) in PDF space (y up), counter-clockwise
// there, or clockwise.
std::string circle(double cx, double cy, double r, bool counter_clockwise)
{
    const double k = 0.5523 * r;
    std::ostringstream s;
    if (counter_clockwise) {
        s << cx + r << ' ' << cy << " m\n"
          << cx + r << ' ' << cy + k << ' ' << cx + k << ' ' << cy + r << ' ' << cx << ' ' << cy + r << " c\n"
          << cx - k << ' ' << cy + r << ' ' << cx - r << ' ' << cy + k << ' ' << cx - r << ' ' << cy << " c\n"
          << cx - r << ' ' << cy - k << ' ' << cx - k << ' ' << cy - r << ' ' << cx << ' ' << cy - r << " c\n"
          << cx + k << ' ' << cy - r << ' ' << cx + r << ' ' << cy - k << ' ' << cx + r << ' ' << cy << " c\n";
    } else {
        s << cx + r << ' ' << cy << " m\n"
          << cx + r << ' ' << cy - k << ' ' << cx + k << ' ' << cy - r << ' ' << cx << ' ' << cy - r << " c\n"
          << cx - k << ' ' << cy - r << ' ' << cx - r << ' ' << cy - k << ' ' << cx - r << ' ' << cy << " c\n"
          << cx - r << ' ' << cy + k << ' ' << cx - k << ' ' << cy + r << ' ' << cx << ' ' << cy + r << " c\n"
          << cx + k << ' ' << cy + r << ' ' << cx + r << ' ' << cy + k << ' ' << cx + r << ' ' << cy << " c\n";
    }
    s << "h\n";
    return s.str();
}

struct Case
{
    const char *name;
    std::string outer; // the outer subpath, PDF operators
    bool inner_ccw;    // direction of the inner circle
    bool hole;         // whether the page shows a hole at the centre
};

// Pixels whose coverage differs by more than a quarter between the two images.
int differing(const QImage &a, const QImage &b, bool b_by_red)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const int va = a.pixelColor(x, y).alpha();
            const int vb = b_by_red ? b.pixelColor(x, y).red() : b.pixelColor(x, y).alpha();
            n += std::abs(va - vb) > 64;
        }
    return n;
}

} // namespace

TEST(MaskWinding, CompoundPathsMatchThePageRender)
{
    // Outer shapes around (50, 50) in PDF space, each drawn in a known direction; the
    // inner circle of radius 20 at the same centre.
    const Case cases[] = {
        {"re, hole drawn the other way", "10 10 80 80 re\n", false, true},
        {"re, inner loop drawn the same way", "10 10 80 80 re\n", true, false},
        {"re of negative height, hole", "10 90 80 -80 re\n", true, true},
        {"lines up first, hole", "10 10 m 10 90 l 90 90 l 90 10 l h\n", true, true},
        {"lines up first, no hole", "10 10 m 10 90 l 90 90 l 90 10 l h\n", false, false},
        {"diamond, hole", "50 95 m 5 50 l 50 5 l 95 50 l h\n", false, true},
        {"diamond, no hole", "50 95 m 5 50 l 50 5 l 95 50 l h\n", true, false},
        {"diamond of four lines, hole", "50 95 m 95 50 l 50 5 l 5 50 l 50 95 l\n", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        PdfPageSpec page;
        page.width = 100;
        page.height = 100;
        page.content = "0 0 0 rg\n" + c.outer + circle(50, 50, 20, c.inner_ccw) + "f\n";
        b.add_page(page);
        const auto doc = std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(b.bytes()));
        const ColorExtractor ce(doc);
        ASSERT_EQ(ce.elements.size(), 1u);
        const QString id = QString::fromStdString(ce.elements.front()->id);

        const QImage rendered = render_page(*doc, 72, true).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(rendered.pixelColor(50, 50).alpha(), c.hole ? 0 : 255);

        const QImage ink =
            render_color_mask(ce, "Fill (0.00,0.00,0.00)", 72).convertToFormat(QImage::Format_RGBA8888);
        const QImage batch = render_elements_batch_mask(ce, {id}, 72).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(ink.size(), rendered.size());
        ASSERT_EQ(batch.size(), rendered.size());
        EXPECT_EQ(ink.pixelColor(50, 50).alpha(), c.hole ? 0 : 255);
        EXPECT_EQ(batch.pixelColor(50, 50).red(), c.hole ? 0 : 255);
        EXPECT_EQ(differing(rendered, ink, false), 0);
        EXPECT_EQ(differing(rendered, batch, true), 0);
    }
}
