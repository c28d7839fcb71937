// The clip link and the manifest correction on the records of a real page analysis.

#include "core/analysis/color_extractor.h"

#include "core/engine/engine_loader.h"
#include "core/manifest/bridge_manifest.h"
#include "core/pdf/pdf_document.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"
#include "../analysis/analysis_documents.h"

#include <gtest/gtest.h>

using namespace zentile;
using namespace zentile::test;

namespace {

// A 200 x 100 page: image 1 (10,10)-(110,90) behind a clip (20,50)-(60,80) in page
// display space; image 2 at (150,10)-(190,40) without a clip.
QByteArray clipped_image_document()
{
    PdfBuilder b;
    const int im1 = b.add_image(20, 10, 255, 0, 0);
    const int im2 = b.add_image(20, 10, 0, 0, 255);
    PdfPageSpec page;
    page.content = "q 20 20 40 30 re W n 100 0 0 80 10 10 cm /Im1 Do Q\n"
                   "q 40 0 0 30 150 60 cm /Im2 Do Q\n";
    page.xobjects = {{"Im1", im1}, {"Im2", im2}};
    b.add_page(page);
    return b.bytes();
}

std::unique_ptr<ColorExtractor> analyse(const QByteArray &bytes)
{
    return std::make_unique<ColorExtractor>(std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(bytes)));
}

ElementPtr only_image(const ColorExtractor &ce, int n)
{
    int seen = 0;
    for (const ElementPtr &e : ce.elements)
        if (e->type == "image" && seen++ == n)
            return e;
    return nullptr;
}

} // namespace

TEST(ColorExtractorClips, LinkAndManifestCorrection)
{
    LogCapture log;
    const auto ce = analyse(clipped_image_document());
    ElementPtr clip;
    for (const ElementPtr &e : ce->elements)
        if (e->paint_type == "clip")
            clip = e;
    ASSERT_TRUE(clip);
    const ElementPtr img = only_image(*ce, 0);
    const ElementPtr other = only_image(*ce, 1);
    ASSERT_TRUE(img && other);

    // Linked through the engine, or through the application's rule with its line.
    ASSERT_TRUE(img->linked_clip_id);
    EXPECT_EQ(*img->linked_clip_id, clip->id);
    ASSERT_TRUE(img->clipped_bbox);
    EXPECT_NEAR(img->clipped_bbox->x0, 20, 1e-4);
    EXPECT_NEAR(img->clipped_bbox->y0, 50, 1e-4);
    EXPECT_NEAR(img->clipped_bbox->x1, 60, 1e-4);
    EXPECT_NEAR(img->clipped_bbox->y1, 80, 1e-4);
    EXPECT_FALSE(other->linked_clip_id);
    EXPECT_EQ(log.count_prefix("CLIP LINKED: Image " + img->id + " -> Clip " + clip->id),
              engine_available() ? 0 : 1);

    // The manifest's clipping group replaces the visible box; the link stays.
    const QString path = write_file(test_output_dir() + QStringLiteral("/art_Zentile/manifest.json"), R"({
        "artboard": {"x": 0, "y": 100, "width": 200, "height": 100},
        "tree": [{"type": "layer", "children": [{"type": "group", "clipped": true, "children": [
            {"type": "path", "is_clip_mask": true, "bounds": [30, 70, 50, 40]},
            {"type": "placed", "bounds": [10, 90, 110, 10]}]}]}]})");
    ce->apply_manifest_clip_bounds(BridgeManifest(path));
    ASSERT_TRUE(img->clipped_bbox);
    EXPECT_EQ(*img->clipped_bbox, (Rect{30, 30, 50, 60}));
    EXPECT_EQ(img->linked_clip_id, clip->id);
    EXPECT_FALSE(other->clipped_bbox);
    EXPECT_TRUE(log.has("[Bridge] Applied 1 clipping corrections from manifest"));
}
