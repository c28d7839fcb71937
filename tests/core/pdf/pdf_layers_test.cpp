#include "core/pdf/pdf_layers.h"

#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_error.h"

#include "../../support/pdf_builder.h"

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

TEST(PdfLayers, UiListWalkMatchesMuPdfEntries)
{
    // A label, nesting three deep, an unknown reference, a locked and a radio entry.
    // Numbers, texts and depths as PyMuPDF 1.21's layer_ui_configs lists them.
    PdfBuilder b;
    const int a = b.add_layer("A");
    const int c = b.add_layer("C", true);
    const int d = b.add_layer("D");
    const int outside = b.add_layer("Outside");
    const auto ref = [](int n) { return std::to_string(n) + " 0 R "; };
    b.set_layer_order("[ " + ref(a) + "(Artwork) [ " + ref(c) + "[ " + ref(d) + "] ] 999 0 R ]");
    b.set_layer_config_extra("/Locked [ " + ref(c) + "] /RBGroups [ [ " + ref(a) + ref(d) + "] ]");
    PdfPageSpec page;
    page.content = "0 0 0 rg 0 0 1 1 re f\n";
    b.add_page(page);
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());

    struct Expected
    {
        const char *text;
        int depth;
        bool label;
        int ocg;
        bool on, locked, radio;
    };
    const Expected expected[] = {
        {"A", 0, false, 0, true, false, true},
        {"Artwork", 0, true, -1, false, true, false},
        {"C", 1, false, 1, false, true, false},
        {"D", 2, false, 2, true, false, true},
    };
    const std::vector<LayerUiEntry> entries = layer_ui_entries(*doc);
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const LayerUiEntry &e = entries[i];
        EXPECT_EQ(e.number, static_cast<int>(i));
        EXPECT_EQ(e.text, expected[i].text);
        EXPECT_EQ(e.depth, expected[i].depth);
        EXPECT_EQ(e.is_label, expected[i].label);
        EXPECT_EQ(e.ocg, expected[i].ocg);
        EXPECT_EQ(e.on, expected[i].on);
        EXPECT_EQ(e.locked, expected[i].locked);
        EXPECT_EQ(e.radio, expected[i].radio);
    }

    const std::vector<OptionalContentGroup> groups = optional_content_groups(*doc);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[3].xref, outside);
    EXPECT_EQ(groups[3].name, "Outside");
    set_group_enabled(*doc, 1, true); // locked in the UI, switched directly
    EXPECT_TRUE(optional_content_groups(*doc)[1].on);
    EXPECT_THROW(set_group_enabled(*doc, 4, true), PdfError);
}

TEST(PdfLayers, SelfContainingOrderEnds)
{
    PdfBuilder b;
    const int a = b.add_layer("A");
    const int self = b.add_object("null") + 1; // the number the next object gets
    const int array = b.add_object("[ " + std::to_string(a) + " 0 R " + std::to_string(self) + " 0 R ]");
    ASSERT_EQ(array, self);
    b.set_layer_order("[ " + std::to_string(self) + " 0 R ]");
    b.add_page({});
    const auto doc = PdfDocument::open_pdf_bytes(b.bytes());
    const std::vector<LayerUiEntry> entries = layer_ui_entries(*doc);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "A");
    EXPECT_EQ(entries[0].depth, 1);
}
