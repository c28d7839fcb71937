#include "core/analysis/color_extractor.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/ink_keys.h"
#include "core/pdf/pdf_document.h"

#include "../../support/test_support.h"
#include "analysis_documents.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using namespace zentile;
using namespace zentile::test;

namespace {

std::unique_ptr<ColorExtractor> analyse(const QByteArray &bytes)
{
    return std::make_unique<ColorExtractor>(std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(bytes)));
}

// Each kind is followed by a space, the last one too, so a single rectangle gives "re " and not
// "re".
std::string item_kinds(const PageDrawing &d)
{
    std::string out;
    for (const PathItem &item : d.items)
        out += std::string(item.kind_name()) + " ";
    return out;
}

// Compares each edge on its own, so a failure names the side that is off. The default tolerance
// absorbs rounding of the coordinates; callers widen it for font metrics and for pixel boxes.
void expect_rect(const Rect &actual, const Rect &expected, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x0, expected.x0, tolerance);
    EXPECT_NEAR(actual.y0, expected.y0, tolerance);
    EXPECT_NEAR(actual.x1, expected.x1, tolerance);
    EXPECT_NEAR(actual.y1, expected.y1, tolerance);
}

// Paths of every kind the inks tell apart, and text in two colours (200x100 page).
QByteArray inks_document()
{
    PdfBuilder b;
    const int cut = b.add_layer("ZT_CUT");
    const int art = b.add_layer("Art");
    const int font = b.add_font("Helvetica");
    PdfPageSpec page;
    // The Cut block holds a stroke, a fill and a clip, to show that the layer outranks the way a
    // path is painted. The line on Art sits inside an additional /Artifact mark, so the layer
    // lookup has to pass over a mark that names no layer.
    page.content = "1 0 0 rg 0 0 1 RG 2 w 10 10 50 30 re B\n"
                   "/OC /Cut BDC 0 0 0 RG 1 w 5 5 m 195 5 l S\n"
                   "0 1 0 rg 70 10 20 20 re f\n"
                   "q 150 10 5 5 re W n Q EMC\n"
                   "q 100 10 40 40 re W n 0 0 1 rg 90 0 60 60 re f Q\n"
                   "0 0 0 1 k 160 60 20 20 re f\n"
                   "1 0 0 0 k 160 30 10 10 re f\n"
                   "0.505 0 0 rg 0 60 10 10 re f\n"
                   "/OC /Art BDC /Artifact BMC 0 0 1 RG 10 90 m 50 95 l S EMC EMC\n"
                   "BT /F1 12 Tf 1 0 0 rg 10 70 Td (Red) Tj 0 0 1 rg ( Blue) Tj ET\n";
    // The content stream refers to layers by these resource names, while the analysis reports the
    // group's own name: /Cut leads to ZT_CUT.
    page.properties = {{"Cut", cut}, {"Art", art}};
    page.fonts = {{"F1", font}};
    b.add_page(page);
    return b.bytes();
}

struct ImagesDoc
{
    QByteArray bytes;
    int img1 = 0, img2 = 0, img3 = 0, img4 = 0, form = 0;
};

// img1 placed twice, and a third time 0.04 pt from the first; img2 on a hidden layer;
// img3 (9x400) and img4 (inside a form XObject that is never drawn) unplaced.
ImagesDoc images_document(bool hidden_off = true)
{
    PdfBuilder b;
    ImagesDoc d;
    const int hidden = b.add_layer("Hidden", hidden_off);
    // Lists the layer in the document's UI order, whether it starts hidden or not.
    b.set_layer_order("[ " + std::to_string(hidden) + " 0 R ]");
    d.img1 = b.add_image(20, 10, 255, 0, 0);
    d.img2 = b.add_image(30, 10, 0, 255, 0);
    d.img3 = b.add_image(9, 400, 0, 0, 255);
    d.img4 = b.add_image(20, 20, 255, 255, 0);
    // The form's matrix moves its 50 x 40 box by 10 and 20, to x 10..60 and y 20..60 from the
    // bottom. Counted from the top of the page that is 40..80, the box expected for img4.
    d.form = b.add_form("0 0 50 40", "1 0 0 1 10 20", "% unused form\n", {{"Im4", d.img4}});
    PdfPageSpec page;
    page.content = "q 40 0 0 20 10 10 cm /Im1 Do Q\n"
                   "q 40 0 0 20 100 10 cm /Im1 Do Q\n"
                   "q 40 0 0 20 10.04 10 cm /Im1 Do Q\n"
                   "/OC /H BDC q 60 0 0 20 100 60 cm /Im2 Do Q EMC\n";
    // Im3 and Fm1 are listed as resources but never drawn, so nothing in the page content gives
    // them a position.
    page.xobjects = {{"Im1", d.img1}, {"Im2", d.img2}, {"Im3", d.img3}, {"Fm1", d.form}};
    page.properties = {{"H", hidden}};
    b.add_page(page);
    d.bytes = b.bytes();
    return d;
}

} // namespace

TEST(InkKeys, ComponentsHaveTwoDecimalsNoSpaces)
{
    struct Case
    {
        std::vector<double> components;
        const char *text;
    };
    const Case cases[] = {
        {{1, 0, 0}, "1.00,0.00,0.00"},
        {{0.504, 0, 0}, "0.50,0.00,0.00"},
        {{0.496, 0, 0}, "0.50,0.00,0.00"},
        {{0.125}, "0.12"}, // exact tie to even
        {{0.015}, "0.01"}, // stored just below the tie
        {{0.505}, "0.51"}, // stored just above the tie
        {{0.375, 0.625, 1}, "0.38,0.62,1.00"},
        {{double(0.505f)}, "0.50"}, // a float colour component
    };
    for (const Case &c : cases)
        EXPECT_EQ(format_components(c.components), c.text);
    EXPECT_EQ(ink_key_for_text(0x80FF00), "Text (0.50,1.00,0.00)");
    EXPECT_EQ(ink_key_for_text(0), "Text (0.00,0.00,0.00)");
    EXPECT_EQ(ink_key_for_image(42), "Image (xref=42)");
}

TEST(ColorExtractor, PathsTextsAndInks)
{
    const QByteArray bytes = inks_document();
    write_file(test_output_dir() + QStringLiteral("/inks.pdf"), bytes); // for inspection
    LogCapture log;
    const auto ce = analyse(bytes);
    struct Expected
    {
        const char *type;
        const char *key;
        const char *paint;
    };
    const Expected expected[] = {
        {"path", "Fill (1.00,0.00,0.00)", "fill"},     // fill and stroke: one drawing
        {"path", "ZT_CUT", "stroke"},                  // stroked cut line
        {"path", "ZT_CUT", "stroke"},                  // filled, on the cut layer
        {"path", "ZT_CUT", "stroke"},                  // clip, on the cut layer
        {"path", "Clipping Path / Invisible", "clip"}, // W n
        {"path", "Fill (0.00,0.00,1.00)", "fill"},
        {"path", "Fill (0.00,0.00,0.00)", "fill"}, // CMYK black
        {"path", "Fill (0.00,1.00,1.00)", "fill"}, // CMYK cyan
        {"path", "Fill (0.50,0.00,0.00)", "fill"}, // 0.505 as a float
        {"path", "Stroke (0.00,0.00,1.00)", "stroke"},
        {"text", "Text (1.00,0.00,0.00)", "text"},
        {"text", "Text (0.00,0.00,1.00)", "text"},
    };
    ASSERT_EQ(ce->elements.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ElementRecord &e = *ce->elements[i];
        EXPECT_EQ(e.id, "elem_" + std::to_string(i));
        EXPECT_EQ(e.type, expected[i].type);
        EXPECT_EQ(e.color_key, expected[i].key);
        EXPECT_EQ(e.paint_type, expected[i].paint);
        EXPECT_EQ(ce->get_element_by_id(e.id).get(), ce->elements[i].get());
    }
    EXPECT_EQ(ce->get_element_by_id("elem_12"), nullptr);

    const PageDrawing &fs = *ce->elements[0]->draw_cmd;
    EXPECT_EQ(fs.type, "fs");
    EXPECT_EQ(item_kinds(fs), "re ");
    expect_rect(fs.rect, {10, 60, 60, 90});
    EXPECT_EQ(*fs.color, (std::vector<double>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(*fs.width, 2);
    const PageDrawing &cut_line = *ce->elements[1]->draw_cmd;
    EXPECT_EQ(cut_line.layer, "ZT_CUT");
    EXPECT_EQ(item_kinds(cut_line), "l ");
    expect_rect(cut_line.rect, {5, 95, 195, 95});
    const PageDrawing &clip = *ce->elements[4]->draw_cmd;
    EXPECT_EQ(clip.type, "clip");
    EXPECT_FALSE(clip.fill || clip.color);
    expect_rect(clip.rect, {100, 50, 140, 90});
    EXPECT_EQ(ce->elements[9]->draw_cmd->layer, "Art"); // innermost optional-content layer
    EXPECT_EQ(ce->elements[5]->draw_cmd->layer, "");

    // spans as PyMuPDF 1.21 reports them for this page
    const TextSpan &red = *ce->elements[10]->span;
    EXPECT_EQ(red.text, "Red");
    EXPECT_EQ(red.color, 0xFF0000);
    EXPECT_DOUBLE_EQ(red.size, 12);
    EXPECT_EQ(red.font, "Helvetica");
    EXPECT_NEAR(red.origin.x, 10, 1e-4);
    EXPECT_NEAR(red.origin.y, 30, 1e-4);
    expect_rect(red.bbox, {10, 17.1, 32.008, 33.588}, 1e-3);
    EXPECT_EQ(ce->elements[11]->span->text, " Blue");
    expect_rect(ce->elements[11]->span->bbox, {32.008, 17.1, 59.356, 33.588}, 1e-3);

    // get_colors: largest first, equal counts in first-appearance order
    const auto inks = ce->get_colors();
    ASSERT_EQ(inks.size(), 10u);
    EXPECT_EQ(inks[0].first, "ZT_CUT");
    EXPECT_EQ(inks[0].second.count, 3);
    const char *rest[] = {"Fill (1.00,0.00,0.00)",   "Clipping Path / Invisible", "Fill (0.00,0.00,1.00)",
                          "Fill (0.00,0.00,0.00)",   "Fill (0.00,1.00,1.00)",     "Fill (0.50,0.00,0.00)",
                          "Stroke (0.00,0.00,1.00)", "Text (1.00,0.00,0.00)",     "Text (0.00,0.00,1.00)"};
    for (std::size_t i = 0; i < std::size(rest); ++i)
        EXPECT_EQ(inks[i + 1].first, rest[i]);
    EXPECT_EQ(ce->colors[1].first, "ZT_CUT"); // stored in first-appearance order
    EXPECT_EQ(log.count_prefix("IMAGES:"), 0);
}

TEST(ColorExtractor, ImagePlacementsRevealAndFallbacks)
{
    const ImagesDoc d = images_document();
    write_file(test_output_dir() + QStringLiteral("/images.pdf"), d.bytes); // for inspection
    LogCapture log;
    const auto ce = analyse(d.bytes);
    EXPECT_TRUE(log.has("IMAGES: Hidden layers revealed 1 extra images"));
    EXPECT_TRUE(log.has("  XOBJECT MATCH: Image xref=" + std::to_string(d.img4) + " (20x20) found in XObject " +
                        std::to_string(d.form) + " -> rect=Rect(10.0, 40.0, 60.0, 80.0)"));
    struct Expected
    {
        int xref;
        Rect bbox;
    };
    // PyMuPDF 1.21 get_image_info(xrefs=True) on the page lists img1 at the three
    // boxes; with the hidden layer on it adds img2.
    const Expected expected[] = {
        {d.img1, {10, 70, 50, 90}},
        {d.img1, {100, 70, 140, 90}},
        {d.img2, {100, 20, 160, 40}}, // revealed
        {d.img4, {10, 40, 60, 80}},   // form box mapped onto the page
    };
    ASSERT_EQ(ce->elements.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const ElementRecord &e = *ce->elements[i];
        EXPECT_EQ(e.type, "image");
        EXPECT_EQ(e.paint_type, "image");
        EXPECT_EQ(e.color_key, ink_key_for_image(expected[i].xref));
        ASSERT_TRUE(e.bbox.has_value());
        expect_rect(*e.bbox, expected[i].bbox);
    }
    ASSERT_FALSE(ce->colors.empty());
    EXPECT_EQ(ce->colors[0].first, ink_key_for_image(d.img1));
    EXPECT_EQ(ce->colors[0].second.count, 2);
}

TEST(ColorExtractor, AllLayersOnListsPlacementsOnce)
{
    const ImagesDoc d = images_document(false);
    LogCapture log;
    const auto ce = analyse(d.bytes);
    // With the layer on from the start, the reveal step finds nothing new and prints nothing. A
    // line here would mean that visible placements were counted a second time.
    EXPECT_EQ(log.count_prefix("IMAGES:"), 0);
    int images = 0;
    for (const ElementPtr &e : ce->elements)
        images += e->type == "image" ? 1 : 0;
    // Two placements of img1, one of img2 and the form box of img4.
    EXPECT_EQ(images, 4); // img2 visible from the start
}

TEST(ColorExtractor, FormBoxOfExactly100IsNoImage)
{
    PdfBuilder b;
    const int image = b.add_image(12, 12, 10, 20, 30);
    const int form = b.add_form("0 0 10 10", "", "% unused\n", {{"Im1", image}});
    PdfPageSpec page;
    page.content = "0 0 0 rg 1 1 2 2 re f\n";
    page.xobjects = {{"Fm1", form}};
    b.add_page(page);
    LogCapture log;
    const auto ce = analyse(b.bytes());
    // The form is matched and logged, yet its 10 x 10 box has an area of exactly 100 and yields no
    // element. The 50 x 40 form of the images page is large enough. The limit itself is therefore
    // excluded.
    EXPECT_EQ(log.count_prefix("  XOBJECT MATCH: Image xref=" + std::to_string(image)), 1);
    ASSERT_EQ(ce->elements.size(), 1u);
    // The one element left is the black square from the page content.
    EXPECT_EQ(ce->elements[0]->type, "path");
}

TEST(ColorExtractor, RotatedPageAgreesWithRender)
{
    PdfBuilder b;
    const int image = b.add_image(20, 10, 0, 255, 0);
    const int font = b.add_font("Helvetica");
    PdfPageSpec page;
    page.rotate = 90;
    page.content = "1 0 0 rg 20 10 40 30 re f\n"
                   "q 30 0 0 20 120 40 cm /Im1 Do Q\n"
                   "BT /F1 30 Tf 0 0 1 rg 100 60 Td (H) Tj ET\n";
    page.xobjects = {{"Im1", image}};
    page.fonts = {{"F1", font}};
    b.add_page(page);
    const auto ce = analyse(b.bytes());
    ASSERT_EQ(ce->elements.size(), 3u);
    const QImage render = render_page(*ce->doc, 72, false);
    ASSERT_EQ(render.size(), QSize(100, 200)); // the page box is turned already

    // box of the pixels matching a colour test
    auto pixel_box = [&](auto match) {
        Rect r{1e9, 1e9, -1e9, -1e9};
        for (int y = 0; y < render.height(); ++y)
            for (int x = 0; x < render.width(); ++x) {
                const QColor c = render.pixelColor(x, y);
                if (!match(c))
                    continue;
                r.x0 = std::min(r.x0, double(x));
                r.y0 = std::min(r.y0, double(y));
                r.x1 = std::max(r.x1, double(x + 1));
                r.y1 = std::max(r.y1, double(y + 1));
            }
        return r;
    };
    const Rect red = pixel_box(
        [](const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
    const Rect green = pixel_box(
        [](const QColor &c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; });
    const Rect blue = pixel_box(
        [](const QColor &c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; });

    const Rect path = ce->elements[0]->draw_cmd->rect;
    expect_rect(path, red, 1.0);
    expect_rect(*ce->elements[1]->bbox, green, 1.0);
    const Rect span = ce->elements[2]->span->bbox;
    EXPECT_LE(span.x0, blue.x0 + 0.5);
    EXPECT_LE(span.y0, blue.y0 + 0.5);
    EXPECT_GE(span.x1, blue.x1 - 0.5);
    EXPECT_GE(span.y1, blue.y1 - 0.5);
    EXPECT_LE(span.x1, 100.0);
    EXPECT_LE(span.y1, 200.0);
}

// Queries over records set by hand on an analysis of an empty page.
class ElementQueries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PdfBuilder b;
        b.add_page({});
        ce = analyse(b.bytes());
        // Records added later take their ids from the size of this list, so it has to start empty
        // for the expected elem_ numbers to hold.
        ASSERT_TRUE(ce->elements.empty());
    }
    // Stores the box where the analysis keeps it for that type: in the drawing for a path, in the
    // span for text and in bbox otherwise. It extends elements and nothing else, so these tests
    // keep to queries by position.
    ElementPtr add(const std::string &type, const std::string &paint, Rect box)
    {
        auto e = std::make_shared<ElementRecord>();
        e->type = type;
        e->paint_type = paint;
        // Taken before the record is appended, so the number equals its index in elements.
        e->id = "elem_" + std::to_string(ce->elements.size());
        if (type == "path") {
            e->draw_cmd = PageDrawing{};
            e->draw_cmd->rect = box;
        } else if (type == "text") {
            e->span = TextSpan{};
            e->span->bbox = box;
        } else {
            e->bbox = box;
        }
        ce->elements.push_back(e);
        return e;
    }
    // Reduces a hit to its id and a miss to "none", so that both fit in one table of expected
    // strings.
    std::string at(double x, double y) const
    {
        const auto hit = ce->get_color_at(x, y);
        return hit ? hit->first : "none";
    }
    std::unique_ptr<ColorExtractor> ce;
};

TEST_F(ElementQueries, PointPicksSmallestThenPriority)
{
    add("path", "fill", {0, 0, 50, 20});                     // elem_0: fill under the text, same box
    add("text", "text", {0, 0, 50, 20});                     // elem_1
    add("text", "text", {100, 0, 200, 50});                  // elem_2: large text box
    add("path", "fill", {110, 10, 120, 20});                 // elem_3: small path on it
    add("path", "stroke", {0, 60, 30, 90});                  // elem_4
    add("path", "fill", {0, 60, 30, 90});                    // elem_5: identical box, later
    auto image = add("image", "image", {50, 100, 150, 150}); // elem_6
    image->clipped_bbox = Rect{50, 100, 80, 150};
    add("path", "clip", {0, 160, 40, 200});   // elem_7
    add("image", "image", {300, 0, 320, 10}); // elem_8
    add("path", "fill", {300, 0, 320, 10});   // elem_9: same box, path beats image

    struct Case
    {
        const char *name;
        double x, y;
        const char *id;
    };
    const Case cases[] = {
        {"text over a fill of the same box", 10, 10, "elem_1"},
        {"small path inside a large text box", 115, 15, "elem_3"},
        {"large text outside the path", 150, 40, "elem_2"},
        {"identical boxes: earlier wins", 10, 70, "elem_4"},
        {"inside clipped_bbox", 60, 120, "elem_6"},
        {"inside the full box only", 120, 120, "none"},
        {"clip paths are never picked", 20, 180, "none"},
        {"path before image", 310, 5, "elem_9"},
        {"right edge is outside", 50, 10, "none"},
        {"left edge is inside", 0, 10, "elem_1"},
        {"nothing there", 500, 500, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(c.x, c.y), c.id);
    }
    EXPECT_FALSE(ce->get_effective_rect(*ce->elements[7]).has_value());
    EXPECT_EQ(*ce->get_effective_rect(*image), (Rect{50, 100, 80, 150}));
}

TEST_F(ElementQueries, MarqueeNeedsPositiveOverlap)
{
    add("path", "fill", {0, 0, 10, 10});                 // elem_0
    add("text", "text", {20, 0, 30, 10});                // elem_1
    add("path", "clip", {0, 0, 30, 10});                 // elem_2: never selected
    auto image = add("image", "image", {40, 0, 60, 10}); // elem_3
    image->clipped_bbox = Rect{50, 0, 60, 10};
    struct Case
    {
        const char *name;
        Rect box;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"everything", {-5, -5, 100, 100}, {"elem_0", "elem_1", "elem_3"}},
        {"touches elem_0 along its right edge", {10, 0, 15, 10}, {}},
        {"touches a corner", {10, 10, 20, 20}, {}},
        {"overlaps elem_0 and elem_1", {5, 5, 25, 6}, {"elem_0", "elem_1"}},
        {"full image box outside the clipped part", {41, 0, 49, 10}, {}},
        {"clipped part", {55, 5, 56, 6}, {"elem_3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> ids;
        for (const auto &[id, record] : ce->get_elements_in_rect(c.box.x0, c.box.y0, c.box.x1, c.box.y1)) {
            EXPECT_EQ(id, record->id);
            ids.push_back(id);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(ColorExtractor, HiddenPlacementOfAVisibleImageIsDropped)
{
    // The revealed placements take object numbers from a pool per pixel size, each
    // number once: the visible placement of img1 takes the only 20x10 number, so the
    // hidden placement of the same image finds none left.
    PdfBuilder b;
    const int hidden = b.add_layer("Hidden", true);
    b.set_layer_order("[ " + std::to_string(hidden) + " 0 R ]");
    const int img1 = b.add_image(20, 10, 255, 0, 0);
    PdfPageSpec page;
    page.content = "q 40 0 0 20 10 10 cm /Im1 Do Q\n"
                   "q 40 0 0 20 100 10 cm /Im1 Do Q\n"
                   "/OC /H BDC q 40 0 0 20 10 60 cm /Im1 Do Q EMC\n";
    page.xobjects = {{"Im1", img1}};
    page.properties = {{"H", hidden}};
    b.add_page(page);
    LogCapture log;
    const auto ce = analyse(b.bytes());
    // The line counts the revealed placement before an object number is sought for it, so it says
    // 1 although no element is added.
    EXPECT_TRUE(log.has("IMAGES: Hidden layers revealed 1 extra images"));
    ASSERT_EQ(ce->elements.size(), 2u);
    expect_rect(*ce->elements[0]->bbox, {10, 70, 50, 90});
    expect_rect(*ce->elements[1]->bbox, {100, 70, 140, 90});
    // Both remaining placements carry the same object number and share one ink.
    ASSERT_EQ(ce->colors.size(), 1u);
    EXPECT_EQ(ce->colors[0].first, ink_key_for_image(img1));
}

TEST(ColorExtractor, XObjectMatchIsADigitTest)
{
    // Form 1 mentions the image only by a digit inside another number; it still
    // matches first, as its definition text contains the image's object number.
    PdfBuilder b;
    const int image = b.add_image(16, 16, 1, 2, 3);
    const std::string digits = std::to_string(image);
    const int decoy = b.add_form("0 0 30 30", "1 0 0 1 " + digits + "00 0", "% decoy\n");
    const int real = b.add_form("0 0 20 20", "", "% real\n", {{"Im1", image}});
    PdfPageSpec page;
    page.width = 2000;
    page.xobjects = {{"Fm1", decoy}, {"Fm2", real}};
    b.add_page(page);
    LogCapture log;
    const auto ce = analyse(b.bytes());
    EXPECT_EQ(log.count_prefix("  XOBJECT MATCH: Image xref=" + digits + " (16x16) found in XObject " +
                               std::to_string(decoy) + " -> "),
              1);
    ASSERT_EQ(ce->elements.size(), 1u);
    expect_rect(*ce->elements[0]->bbox, {std::stod(digits + "00"), 70, std::stod(digits + "00") + 30, 100});
}

// An analysis over ready records: the buckets, the index and the queries without a page.
TEST(ColorExtractor, ReadyRecordsGetBucketsIndexAndQueries)
{
    const auto rec = [](const char *id, const char *key, Rect box) {
        auto e = std::make_shared<ElementRecord>();
        e->type = "path";
        e->id = id;
        e->color_key = key;
        e->paint_type = "fill";
        e->draw_cmd = PageDrawing{};
        e->draw_cmd->rect = box;
        return e;
    };
    const ColorExtractor colors({rec("elem_0", "A", {0, 0, 10, 10}), rec("elem_1", "B", {2, 2, 4, 4}),
                                 rec("elem_2", "B", {20, 20, 30, 30}), nullptr});
    // Four entries went in and three remain: the null pointer is dropped, so the queries need not
    // expect one.
    ASSERT_EQ(colors.elements.size(), 3u);
    EXPECT_FALSE(colors.doc);
    const auto inks = colors.get_colors();
    ASSERT_EQ(inks.size(), 2u);
    // B has two records and therefore comes before A, although A appears first.
    EXPECT_EQ(inks[0].first, "B");
    EXPECT_EQ(inks[0].second.count, 2);
    EXPECT_EQ(colors.get_element_by_id("elem_2"), colors.elements[2]);
    // The point lies in both elem_0 with an area of 100 and elem_1 with an area of 4.
    EXPECT_EQ(colors.get_color_at(3, 3)->first, "elem_1") << "the smaller box wins";
    // elem_2 is reached by its corner alone, a 5 x 5 overlap, which is enough to select it.
    EXPECT_EQ(colors.get_elements_in_rect(0, 0, 25, 25).size(), 3u);
}
