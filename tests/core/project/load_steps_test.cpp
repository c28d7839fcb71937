#include "core/project/load_steps.h"

#include "core/util/text.h"

#include <gtest/gtest.h>

using namespace zentile;

TEST(LoadSteps, ProgressTextShowsThePercentOnlyBetweenTheEnds)
{
    struct Case
    {
        int val;
        const char *msg;
        const char *shown;
    };
    const Case cases[] = {
        {0, "Initializing...", "Initializing..."},
        {10, "Analyzing Layers...", "[10%] Analyzing Layers..."},
        {50, "Analyzing Spot Colors...", "[50%] Analyzing Spot Colors..."},
        {99, "%1 stays", "[99%] %1 stays"},
        {100, "Ready", "Ready"},
        {-5, "odd", "odd"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(load_progress_text(c.val, QString::fromUtf8(c.msg)), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(ink_row_text(QStringLiteral("Fill (1.00,0.50,%2)"), 12),
              QStringLiteral("Fill (1.00,0.50,%2) (12 items)"));
}

TEST(LoadSteps, CompanionManifestSitsBesideTheSource)
{
    struct Case
    {
        const char *source;
        const char *manifest;
    };
    const Case cases[] = {
        {"/art/box.front.ai", "/art/box.front_Zentile/manifest.json"},
        {"/art/label.pdf", "/art/label_Zentile/manifest.json"},
        {"/art/noext", "/art/noext_Zentile/manifest.json"},
        {"/a b/\u00E9t\u00E9.ai", "/a b/\u00E9t\u00E9_Zentile/manifest.json"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(companion_manifest_path(QString::fromUtf8(c.source)), QString::fromUtf8(c.manifest));
    }
}

TEST(LoadSteps, SnapRectanglesFromDrawingItems)
{
    struct Case
    {
        const char *name;
        SnapItem item;
        std::optional<QRectF> rect;
    };
    const Case cases[] = {
        {"line, reversed points", {"l", {{150, 40}, {50, 20}}, {}}, QRectF(0.25, 0.2, 0.5, 0.2)},
        {"horizontal line", {"l", {{0, 50}, {200, 50}}, {}}, QRectF(0.0, 0.5, 1.0, 0.0)},
        {"vertical line", {"l", {{100, 0}, {100, 100}}, {}}, QRectF(0.5, 0.0, 0.0, 1.0)},
        {"rectangle", {"re", {}, QRectF(QPointF(20, 10), QPointF(60, 30))}, QRectF(0.1, 0.1, 0.2, 0.2)},
        {"curve takes its control points",
         {"c", {{0, 0}, {20, 80}, {40, -10}, {60, 0}}, {}},
         QRectF(0.0, -0.1, 0.3, 0.9)},
        {"quad gives nothing", {"qu", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {}}, std::nullopt},
        {"line without points", {"l", {}, {}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = snap_rect_from_item(c.item, 200, 100);
        ASSERT_EQ(r.has_value(), c.rect.has_value());
        if (r) {
            EXPECT_DOUBLE_EQ(r->x(), c.rect->x());
            EXPECT_DOUBLE_EQ(r->y(), c.rect->y());
            EXPECT_DOUBLE_EQ(r->width(), c.rect->width());
            EXPECT_DOUBLE_EQ(r->height(), c.rect->height());
        }
    }
    EXPECT_FALSE(snap_rect_from_item({"re", {}, QRectF(0, 0, 1, 1)}, 0, 100).has_value());
}
