// What marquees and highlights take from synthetic element records.

#include "ui/elements/picking_rules.h"

#include "synthetic_page.h"

#include <gtest/gtest.h>

namespace zentile::test {
namespace {

const PageSize kPage{200.0, 100.0};
const char *kBg = "Fill (0.90,0.90,0.90)";
const char *kRed = "Fill (1.00,0.00,0.00)";
const char *kText = "Text (0.00,0.00,0.00)";
const char *kImg = "Image (xref=7)";

// elem_0 background (whole page), elem_1 small red square, elem_2 large text
// block, elem_3 image, elem_4 clip path over the square.
std::shared_ptr<ColorExtractor> marquee_page()
{
    SyntheticPage p;
    p.path(kBg, {0, 0, 200, 100});
    p.path(kRed, {10, 10, 20, 20});
    p.text(kText, {100, 10, 190, 90}, "big block");
    p.image(kImg, {30, 50, 60, 80}, Rect{35, 55, 55, 75});
    p.path("Clipping Path / Invisible", {5, 5, 25, 25}, "clip");
    return p.build();
}

TEST(PickingRules, MarqueeDropsLargeBoxesAndImagesByMode)
{
    const auto colors = marquee_page();
    struct Case
    {
        const char *name;
        PickMode mode;
        double nx1, ny1, nx2, ny2;
        std::vector<std::string> picks;
    };
    const Case cases[] = {
        {"whole page, elements: background and no image", PickMode::elements, 0, 0, 1, 1, {"elem_1", "elem_2"}},
        {"whole page, inks: image ink kept", PickMode::inks, 0, 0, 1, 1, {kRed, kText, kImg}},
        {"over the image only, elements", PickMode::elements, 0.15, 0.5, 0.3, 0.8, {}},
        {"over the image only, inks", PickMode::inks, 0.15, 0.5, 0.3, 0.8, {kImg}},
        {"small marquee inside the text drops it", PickMode::elements, 0.6, 0.4, 0.65, 0.5, {}},
        {"marquee of a tenth of the text keeps it", PickMode::elements, 0.5, 0.1, 0.95, 0.35, {"elem_2"}},
        // the box query needs an overlap with an area: a line marquee finds nothing
        {"zero height", PickMode::elements, 0.0, 0.15, 1.0, 0.15, {}},
        {"zero height, inks", PickMode::inks, 0.0, 0.15, 1.0, 0.15, {}},
        {"corners beyond the page", PickMode::elements, -0.5, -0.5, 1.5, 1.5, {"elem_1", "elem_2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marquee_picks(*colors, c.mode, kPage, c.nx1, c.ny1, c.nx2, c.ny2), c.picks);
    }
}

TEST(PickingRules, InkHighlightsStopPastTheCap)
{
    SyntheticPage p;
    for (int i = 0; i < 5000; ++i)
        p.path(kRed, {double(i % 100), 0, double(i % 100) + 1, 1});
    p.image(kRed, {0, 0, 5, 5}); // images add nothing
    p.text(kText, {0, 0, 4, 2}, "t");
    const auto colors = p.build();
    EXPECT_EQ(ink_highlight_boxes(*colors, {kRed}, kPage).size(), kInkHighlightCap + 1);
    EXPECT_EQ(ink_highlight_boxes(*colors, {kText, kRed}, kPage).size(), kInkHighlightCap + 1);
    EXPECT_EQ(ink_highlight_boxes(*colors, {kText}, kPage).size(), 1u);
    EXPECT_EQ(ink_highlight_boxes(*colors, {kRed}, kPage, 10).size(), 11u);
    const NormBox first = ink_highlight_boxes(*colors, {kText}, kPage).front();
    EXPECT_EQ(first, (NormBox{0.0, 0.0, 0.02, 0.02}));
}

TEST(PickingRules, ElementHighlightsUseEffectiveBoxes)
{
    const auto colors = marquee_page();
    const auto boxes = element_highlight_boxes(*colors, {"elem_3", "elem_4", "elem_99", "elem_1"}, kPage);
    ASSERT_EQ(boxes.size(), 2u) << "clip paths and unknown ids have no box";
    EXPECT_EQ(boxes[0], (NormBox{35.0 / 200, 0.55, 55.0 / 200, 0.75})) << "clipped image box";
    EXPECT_EQ(boxes[1], (NormBox{0.05, 0.1, 0.1, 0.2}));
    // ink highlights take the clip path's drawing box but nothing for images
    EXPECT_EQ(ink_highlight_boxes(*colors, {"Clipping Path / Invisible", kImg}, kPage).size(), 1u);
}

} // namespace
} // namespace zentile::test
