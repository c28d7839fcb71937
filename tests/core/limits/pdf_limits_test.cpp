// Hostile PDF structures that MuPDF walks by recursion, refused at the load's own
// entry point (the AIExtractor constructor the load worker runs).
#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/image_scan.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace zentile;
using namespace zentile::test;

namespace {

// A document whose layer list is built by `order`, with one group and a page.
QString layered_pdf(const QString &name, const std::function<std::string(PdfBuilder &, int)> &order)
{
    PdfBuilder b;
    const int layer = b.add_layer("Gold");
    b.set_layer_order(order(b, layer));
    PdfPageSpec page;
    page.content = "0 0 1 rg 10 10 50 50 re f\n";
    b.add_page(page);
    return b.save(test_output_dir() + QLatin1Char('/') + name);
}

// [ [ [ ... [ group ] ... ] ] ] as a chain of `levels` indirect arrays.
std::string chain(PdfBuilder &b, int group, int levels)
{
    int inner = b.add_object("[ " + std::to_string(group) + " 0 R ]");
    for (int i = 1; i < levels; ++i)
        inner = b.add_object("[ " + std::to_string(inner) + " 0 R ]");
    return "[ " + std::to_string(inner) + " 0 R ]";
}

// Every level holds the next one twice: 2^levels paths through `levels` arrays.
std::string doubling(PdfBuilder &b, int group, int levels)
{
    int inner = b.add_object("[ " + std::to_string(group) + " 0 R ]");
    for (int i = 1; i < levels; ++i)
        inner = b.add_object("[ " + std::to_string(inner) + " 0 R " + std::to_string(inner) + " 0 R ]");
    return "[ " + std::to_string(inner) + " 0 R ]";
}

// Content marked with a membership that names the next, `levels` deep, the last
// naming the group.
QString membership_chain_pdf(const QString &name, int levels)
{
    PdfBuilder b;
    const int layer = b.add_layer("Gold");
    b.set_layer_order("[ " + std::to_string(layer) + " 0 R ]");
    int inner = layer;
    for (int i = 0; i < levels; ++i)
        inner = b.add_object("<< /Type /OCMD /OCGs " + std::to_string(inner) + " 0 R >>");
    PdfPageSpec page;
    page.content = "/OC /P1 BDC 0 0 1 rg 10 10 50 50 re f EMC\n";
    page.properties = {{"P1", inner}};
    b.add_page(page);
    return b.save(test_output_dir() + QLatin1Char('/') + name);
}

TEST(PdfLimits, MembershipChainsAreRefusedBeforeMuPdfDrawsThem)
{
    struct Case
    {
        int levels;
        const char *says;
    };
    const Case cases[] = {{3, ""}, {200000, "(/OCMD /OCGs) nests deeper than 64 levels"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.levels);
        const QString path = membership_chain_pdf(QStringLiteral("marked.pdf"), c.levels);
        try {
            const AIExtractor extractor(path);
            const ColorExtractor colors(extractor.doc);
            EXPECT_STREQ(c.says, "") << "loaded";
            EXPECT_EQ(colors.elements.size(), 1u);
        } catch (const PdfError &e) {
            EXPECT_NE(std::string(e.what()).find("Cannot open \"marked.pdf\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_STRNE(c.says, "") << e.what();
        }
    }
}

TEST(PdfLimits, LayerListsMuPdfWouldRecurseThroughAreRefusedAtOpen)
{
    struct Case
    {
        const char *name;
        std::function<std::string(PdfBuilder &, int)> order;
        const char *says; // "" when the document loads
    };
    const Case cases[] = {
        {"chain of 60 arrays", [](PdfBuilder &b, int g) { return chain(b, g, 60); }, ""},
        {"chain of 200,000 arrays", [](PdfBuilder &b, int g) { return chain(b, g, 200000); },
         "nests deeper than 64 levels"},
        {"shared arrays doubling over 40 levels", [](PdfBuilder &b, int g) { return doubling(b, g, 40); },
         "more than 100000 entries"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = layered_pdf(QStringLiteral("layers.pdf"), c.order);
        if (!*c.says) {
            const AIExtractor ok(path);
            EXPECT_FALSE(ok.metadata["layers"].empty());
            continue;
        }
        try {
            const AIExtractor refused(path);
            ADD_FAILURE() << "loaded";
        } catch (const PdfError &e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Cannot open \"layers.pdf\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

} // namespace

namespace {

// A page whose content draws `paths` one-segment paths.
QString many_paths_pdf(const QString &name, int paths)
{
    std::string content;
    content.reserve(static_cast<std::size_t>(paths) * 16);
    for (int i = 0; i < paths; ++i)
        content += std::to_string(i % 190) + " " + std::to_string(i % 97) + " m 5 5 l S\n";
    PdfBuilder b;
    PdfPageSpec page;
    page.content = content;
    b.add_page(page);
    return b.save(test_output_dir() + QLatin1Char('/') + name);
}

TEST(PdfLimits, PathsBeyondTheAnalysisBudgetAreRefusedBeforeTheyAreKept)
{
    struct Case
    {
        int paths;
        const char *says; // "" when the analysis runs
    };
    const Case cases[] = {
        {20000, ""},
        {600000, "Cannot analyse \"paths.pdf\": the vector paths of page 0 would take more than"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.paths);
        const QString path = many_paths_pdf(QStringLiteral("paths.pdf"), c.paths);
        ASSERT_LT(QFileInfo(path).size(), 16 * 1024 * 1024);
        const AIExtractor extractor(path);
        try {
            const ColorExtractor colors(extractor.doc);
            EXPECT_STREQ(c.says, "") << "analysed";
            EXPECT_EQ(colors.elements.size(), static_cast<std::size_t>(c.paths));
        } catch (const PdfError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_STRNE(c.says, "") << e.what();
        }
    }
}

} // namespace

namespace {

// One page of width x height points filled by an axial shading ("sh"), written by
// hand: the builder has no shading resources. MuPDF reads it without an xref table.
QByteArray shaded_page(int width, int height)
{
    const std::string content = "/Sh1 sh\n";
    std::string pdf = "%PDF-1.7\n";
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    pdf += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    pdf += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
           std::to_string(height) + "] /Contents 4 0 R /Resources << /Shading << /Sh1 5 0 R >> >> >>\nendobj\n";
    pdf += "4 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n";
    pdf +=
        "5 0 obj\n<< /ShadingType 2 /ColorSpace /DeviceRGB /BBox [0 0 " + std::to_string(width) + " " +
        std::to_string(height) + "] /Coords [0 0 " + std::to_string(width) +
        " 0] /Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>\nendobj\n";
    pdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return QByteArray::fromStdString(pdf);
}

TEST(PdfLimits, ShadingsListedAsImagesOnlyWithinTheirPixelBudget)
{
    struct Case
    {
        int width, height;
        std::size_t placements;
    };
    // 200 x 100 points: one image of the shading; 12000 x 12000: 144 M pixels, past
    // the budget of 64 M, not turned into an image at all
    const Case cases[] = {{200, 100, 1}, {12000, 12000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        const QString path = write_file(test_output_dir() + QStringLiteral("/shaded.pdf"),
                                        shaded_page(c.width, c.height));
        const auto doc = PdfDocument::open_file(path);
        const PdfPage page(*doc, 0);
        EXPECT_EQ(list_image_placements(page, {}).size(), c.placements);
    }
}

} // namespace
