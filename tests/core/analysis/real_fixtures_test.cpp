// Real documents made by others (../shared/fixtures/pdf): each opens and analyses,
// and agrees with what PyMuPDF 1.21 reports for it where the rules are comparable.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/analysis/image_scan.h"
#include "core/pdf/pdf_document.h"

#include "../../support/test_support.h"

#include <gtest/gtest.h>

#include <map>

using namespace zentile;

namespace {

struct Counts
{
    int texts = 0;
    int images = 0;
    int paths = 0;
    int clips = 0;
    std::map<int, int> image_xrefs; // xref -> elements
};

Counts count(const ColorExtractor &ce)
{
    Counts c;
    for (const ElementPtr &e : ce.elements) {
        if (e->type == "text")
            ++c.texts;
        else if (e->type == "image") {
            ++c.images;
            ++c.image_xrefs[e->xref];
        } else {
            ++c.paths;
            if (e->paint_type == "clip")
                ++c.clips;
        }
    }
    return c;
}

struct FixtureCase
{
    const char *file;
    int layers;           // layer UI entries, else OCGs
    int spans;            // get_text("dict") spans
    int images;           // get_image_info placements with xref > 0, de-duplicated
    int min_clips;        // "W n" clips in the content at least
    double width, height; // page rect
};

// Facts recorded with PyMuPDF 1.21.1 on page 0 (see ../shared/fixtures/SOURCES.md).
const FixtureCase fixture_cases[] = {
    {"pdf/beer_brand_label.ai", 4, 4, 0, 1, 1366, 768},
    {"pdf/datalogics_Layers.pdf", 5, 8, 15, 1, 612, 792},
    {"pdf/datalogics_duckyspot.pdf", 0, 3, 3, 0, 500, 546},
    {"pdf/pypdf_habibi-rotated.pdf", 0, 2, 0, 0, 841.89, 595.28},
    {"pdf/game_menu_placed_images.ai", 1, 5, 10, 1, 1296, 1728},
    {"pdf/badge_rotated_text.ai", 1, 31, 0, 0, 1296, 1728},
};

} // namespace

TEST(RealFixtures, EveryDocumentOpensAndAnalyses)
{
    ZT_SHARED_FIXTURE(probe, "pdf/beer_brand_label.ai");
    (void)probe;
    for (const FixtureCase &c : fixture_cases) {
        SCOPED_TRACE(c.file);
        const auto path = test::shared_fixture(QString::fromUtf8(c.file));
        ASSERT_TRUE(path.has_value());
        std::unique_ptr<AIExtractor> ai;
        ASSERT_NO_THROW(ai = std::make_unique<AIExtractor>(*path));
        EXPECT_EQ(static_cast<int>(ai->get_info()["layers"].size()), c.layers);
        const PageBox box = ai->doc->page_rect(0);
        EXPECT_NEAR(box.width(), c.width, 0.01);
        EXPECT_NEAR(box.height(), c.height, 0.01);

        std::unique_ptr<ColorExtractor> ce;
        ASSERT_NO_THROW(ce = std::make_unique<ColorExtractor>(ai->doc));
        const Counts n = count(*ce);
        EXPECT_EQ(n.texts, c.spans);
        EXPECT_EQ(n.images, c.images);
        EXPECT_GE(n.clips, c.min_clips);
        for (std::size_t i = 0; i < ce->elements.size(); ++i)
            ASSERT_EQ(ce->elements[i]->id, "elem_" + std::to_string(i));
        int bucketed = 0;
        for (const auto &[key, bucket] : ce->colors) {
            EXPECT_EQ(bucket.count, static_cast<int>(bucket.items.size()));
            bucketed += bucket.count;
        }
        EXPECT_EQ(bucketed, static_cast<int>(ce->elements.size()));
    }
}

// Placed images under form clips: each image's visible box is where the page draws
// its pixels, so a click there picks it. MuPDF's own image listing cuts some of these
// draws to what shows; every such cut lies inside the visible box of an image.
TEST(RealFixtures, PlacedImagesAreVisibleWhereTheyAreDrawn)
{
    ZT_SHARED_FIXTURE(path, "pdf/game_menu_placed_images.ai");
    auto ai = std::make_unique<AIExtractor>(path);
    auto ce = std::make_unique<ColorExtractor>(ai->doc);
    std::vector<ElementPtr> wide, narrow;
    for (const ElementPtr &e : ce->elements)
        if (e->type == "image")
            (e->bbox->width() > 800 ? wide : narrow).push_back(e);
    ASSERT_EQ(wide.size(), 5u);
    ASSERT_EQ(narrow.size(), 5u);
    for (const ElementPtr &e : wide) {
        SCOPED_TRACE(e->id);
        const Rect visible = *ce->get_effective_rect(*e);
        // the visible box is the drawn box (the form's box), not a smaller image's clip
        EXPECT_NEAR(visible.x0, e->bbox->x0, 0.01);
        EXPECT_NEAR(visible.y0, e->bbox->y0, 0.01);
        EXPECT_NEAR(visible.x1, e->bbox->x1, 0.01);
        EXPECT_NEAR(visible.y1, e->bbox->y1, 0.01);
        // a click left of every narrow image, inside the wide one, picks it
        const double x = e->bbox->x0 + 60, y = (e->bbox->y0 + e->bbox->y1) / 2;
        const auto hit = ce->get_color_at(x, y);
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->first, e->id);
    }
    for (const ElementPtr &e : narrow) {
        const Rect visible = *ce->get_effective_rect(*e);
        EXPECT_NEAR(visible.area(), e->bbox->area(), 0.01) << e->id;
    }
    // MuPDF's listing: cut draws (tied to no object) lie in a wide image's visible box
    int cut = 0;
    for (const ImagePlacement &p : list_image_placements(*ce->page, list_page_images(*ce->page), 1 << 30)) {
        if (p.xref > 0)
            continue;
        ++cut;
        bool inside = false;
        for (const ElementPtr &e : wide) {
            const Rect v = *ce->get_effective_rect(*e);
            inside |= p.bbox.x0 >= v.x0 && p.bbox.y0 >= v.y0 && p.bbox.x1 <= v.x1 && p.bbox.y1 <= v.y1;
        }
        EXPECT_TRUE(inside) << p.bbox.x0 << " " << p.bbox.y0;
    }
    EXPECT_EQ(cut, 5);
}
