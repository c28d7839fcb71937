// Hostile PDF structures that MuPDF walks by recursion, refused at the load's own
// entry point (the AIExtractor constructor the load worker runs).
#include "core/analysis/ai_extractor.h"
#include "core/pdf/pdf_error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace zentile;
using namespace zentile::test;

namespace
{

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

TEST(PdfLimits, LayerListsMuPdfWouldRecurseThroughAreRefusedAtOpen)
{
    struct Case {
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
