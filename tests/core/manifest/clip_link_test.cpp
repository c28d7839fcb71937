// The image-to-clip link and the manifest correction: their rules through the
// application's path, the engine's results when it serves, and the fallback order.

#include "core/manifest/clip_link.h"

#include "core/engine/engine_loader.h"
#include "core/manifest/bridge_manifest.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include "../../support/test_support.h"

#include <gtest/gtest.h>

using namespace zentile;

namespace {

// Captures console lines for one scope.
class LogCapture
{
public:
    LogCapture()
    {
        set_log_sink([this](const std::string &line) { lines.push_back(line); });
    }
    ~LogCapture() { set_log_sink({}); }
    [[nodiscard]] size_t count(const std::string &prefix) const
    {
        size_t n = 0;
        for (const std::string &l : lines)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> lines;
};

// An engine call that fails the first `failures` times (load failures, or call
// failures), then answers with `answer` (or the application's rule when empty).
struct StubEngine
{
    int failures = 1000000;
    bool call_errors = false;
    std::vector<int> answer;
    int calls = 0;

    BoxMatchCall find_best()
    {
        return [this](std::span<const engine::BoxRow> a, std::span<const engine::BoxRow> b) {
            return respond(a, b, true);
        };
    }
    BoxMatchCall match()
    {
        return [this](std::span<const engine::BoxRow> a, std::span<const engine::BoxRow> b) {
            return respond(a, b, false);
        };
    }

private:
    std::vector<int> respond(std::span<const engine::BoxRow> a, std::span<const engine::BoxRow> b, bool link)
    {
        ++calls;
        if (calls <= failures) {
            if (call_errors)
                throw EngineCallError(NODRIX_E_VALUE, "stub call failure");
            throw EngineLoadError("stub: no engine");
        }
        if (!answer.empty())
            return answer;
        std::vector<ClipBox> pa, pb;
        for (const auto &r : a)
            pa.push_back({r[0], r[1], r[2], r[3]});
        for (const auto &r : b)
            pb.push_back({r[0], r[1], r[2], r[3]});
        return link ? best_clips_for_images(pa, pb) : best_images_for_clips(pa, pb);
    }
};

ClipImage image(const char *id, ClipBox b)
{
    return {id, b, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

TEST(ClipLink, RuleTableThroughTheApplicationPath)
{
    struct Case
    {
        const char *name;
        ClipBox image;
        std::vector<ClipBox> clips;
        const char *linked; // clip id or nullptr
    };
    const Case cases[] = {
        {"exactly half of the clip on the image", {0, 0, 10, 10}, {{5, 0, 15, 10}}, "clip0"},
        {"a little less than half", {0, 0, 10, 10}, {{5.1, 0, 15.1, 10}}, nullptr},
        {"tight clip beats background", {10, 10, 60, 60}, {{0, 0, 70, 60}, {12, 12, 58, 58}}, "clip1"},
        {"1/1000 and 1/100 score alike: first", {0, 0, 100, 100}, {{0, 0, 2, 5}, {0, 0, 10, 10}}, "clip0"},
        {"equal scores: earlier", {0, 0, 100, 100}, {{10, 10, 20, 20}, {30, 30, 40, 40}}, "clip0"},
        {"zero-area image skipped", {0, 0, 0, 10}, {{0, 0, 10, 10}}, nullptr},
        {"edge-touching clip", {0, 0, 10, 10}, {{10, 0, 20, 10}}, nullptr},
        {"no clipping paths", {0, 0, 10, 10}, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ClipPath> clips;
        for (size_t i = 0; i < c.clips.size(); ++i)
            clips.push_back({"clip" + std::to_string(i), c.clips[i]});
        std::vector<ClipImage> images = {image("elem_9", c.image)};
        StubEngine absent;
        LogCapture log;
        link_images_to_clips(images, clips, absent.find_best());
        if (!c.linked) {
            EXPECT_FALSE(images[0].linked_clip_id);
            EXPECT_FALSE(images[0].clipped_bbox);
            EXPECT_EQ(log.count("CLIP LINKED:"), 0u);
            continue;
        }
        ASSERT_TRUE(images[0].linked_clip_id);
        EXPECT_EQ(*images[0].linked_clip_id, c.linked);
        const ClipBox &path = c.clips[static_cast<size_t>(c.linked[4] - '0')];
        EXPECT_EQ(images[0].clipped_bbox, box_intersection(path, c.image));
        EXPECT_EQ(log.count("CLIP LINKED: Image elem_9 -> Clip " + std::string(c.linked) + "  img_area="), 1u);

        // The same outcome through the engine when it serves.
        if (engine_available()) {
            std::vector<ClipImage> via_engine = {image("elem_9", c.image)};
            link_images_to_clips(via_engine, clips);
            EXPECT_EQ(via_engine[0].linked_clip_id, images[0].linked_clip_id);
            EXPECT_EQ(via_engine[0].clipped_bbox, images[0].clipped_bbox);
        }
    }
}

TEST(ClipLink, ConsoleLineRoundsAreasHalfToEven)
{
    std::vector<ClipImage> images = {image("elem_3", {0, 0, 2.5, 1})};
    const std::vector<ClipPath> clips = {{"elem_1", {0, 0, 1.5, 1}}};
    StubEngine absent;
    LogCapture log;
    link_images_to_clips(images, clips, absent.find_best());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "CLIP LINKED: Image elem_3 -> Clip elem_1  img_area=2  clip_area=2  "
                            "clipped_bbox=(0.0, 0.0, 1.5, 1.0)");
}

TEST(ClipLink, EngineAbsentAsksAgainForEveryImage)
{
    const std::vector<ClipPath> clips = {{"p0", {1, 1, 9, 9}}, {"p1", {21, 1, 29, 9}}};
    for (bool call_errors : {false, true}) {
        SCOPED_TRACE(call_errors ? "call failures" : "load failures");
        std::vector<ClipImage> images = {image("i0", {0, 0, 0, 10}), image("i1", {0, 0, 10, 10}),
                                         image("i2", {20, 0, 30, 10}), image("i3", {50, 0, 60, 10})};
        StubEngine absent;
        absent.call_errors = call_errors;
        LogCapture log;
        link_images_to_clips(images, clips, absent.find_best());
        EXPECT_EQ(absent.calls, 3); // the zero-area image asks nothing
        EXPECT_EQ(images[1].linked_clip_id, "p0");
        EXPECT_EQ(images[2].linked_clip_id, "p1");
        EXPECT_FALSE(images[3].linked_clip_id);
        EXPECT_EQ(log.count("CLIP LINKED:"), 2u);
    }
}

TEST(ClipLink, OneSuccessfulCallLinksEveryImage)
{
    const std::vector<ClipPath> clips = {{"p0", {1, 1, 9, 9}}, {"p1", {21, 1, 29, 9}}};
    std::vector<ClipImage> images = {image("i0", {0, 0, 10, 10}), image("i1", {20, 0, 30, 10}),
                                     image("i2", {0, 0, 30, 10})};
    StubEngine flaky;
    flaky.failures = 1;
    flaky.answer = {0, 1, 1}; // the engine's answer is taken as it stands
    LogCapture log;
    link_images_to_clips(images, clips, flaky.find_best());
    EXPECT_EQ(flaky.calls, 2);
    EXPECT_EQ(log.count("CLIP LINKED: Image i0 "), 1u); // the failed call's image
    EXPECT_EQ(log.count("CLIP LINKED:"), 1u);
    EXPECT_EQ(images[0].linked_clip_id, "p0");
    EXPECT_EQ(images[1].linked_clip_id, "p1");
    EXPECT_EQ(images[2].linked_clip_id, "p1");
    EXPECT_EQ(images[2].clipped_bbox, (ClipBox{21, 1, 29, 9}));
}

TEST(ClipLink, MalformedEngineResultCountsAsAFailure)
{
    const std::vector<ClipPath> clips = {{"p0", {1, 1, 9, 9}}};
    for (const std::vector<int> &bad : {std::vector<int>{0, 0}, std::vector<int>{5}, std::vector<int>{-2}}) {
        std::vector<ClipImage> images = {image("i0", {0, 0, 10, 10})};
        StubEngine wrong;
        wrong.failures = 0;
        wrong.answer = bad;
        LogCapture log;
        link_images_to_clips(images, clips, wrong.find_best());
        EXPECT_EQ(images[0].linked_clip_id, "p0");
        EXPECT_EQ(log.count("CLIP LINKED:"), 1u);
    }
}

TEST(ClipLink, NoClippingPathsNeverAsksTheEngine)
{
    std::vector<ClipImage> images = {image("i0", {0, 0, 10, 10})};
    StubEngine e;
    link_images_to_clips(images, {}, e.find_best());
    EXPECT_EQ(e.calls, 0);
    EXPECT_FALSE(images[0].linked_clip_id);
}

TEST(ClipLink, DefaultEngineOrFallbackGiveTheSameLinks)
{
    // Runs with the library present and with it hidden: the outcome is the same,
    // only the console lines tell the paths apart.
    const std::vector<ClipPath> clips = {{"p0", {0, 0, 1000, 1000}},
                                         {"p1", {12, 12, 58, 58}},
                                         {"p2", {100, 100, 150, 150}}};
    std::vector<ClipImage> images = {image("i0", {10, 10, 60, 60}), image("i1", {90, 90, 160, 140})};
    LogCapture log;
    link_images_to_clips(images, clips);
    EXPECT_EQ(images[0].linked_clip_id, "p1");
    EXPECT_EQ(images[1].linked_clip_id, "p2");
    EXPECT_EQ(images[1].clipped_bbox, (ClipBox{100, 100, 150, 140}));
    EXPECT_EQ(log.count("CLIP LINKED:"), engine_available() ? 0u : 2u);
}

// --- manifest correction ---------------------------------------------------------

namespace {

std::unique_ptr<BridgeManifest> manifest_from(const std::string &json)
{
    const QString path = test::write_file(test::test_output_dir() + QStringLiteral("/m/manifest.json"),
                                          QByteArray::fromStdString(json));
    return std::make_unique<BridgeManifest>(path);
}

// A manifest on a 100 x 100 artboard at (0, 100): page 100 x 100 points, y flipped.
std::string on_artboard(const std::string &tree)
{
    return R"({"artboard": {"x": 0, "y": 100, "width": 100, "height": 100}, "tree": )" + tree + "}";
}

std::vector<ClipBox> rects(const std::vector<ClippedRaster> &r)
{
    std::vector<ClipBox> out;
    for (const ClippedRaster &c : r)
        out.push_back(c.pdf_rect);
    return out;
}

} // namespace

TEST(ManifestClipBounds, CollectionOverTrees)
{
    struct Case
    {
        const char *name;
        std::string tree;
        std::vector<ClipBox> expected;
    };
    const Case cases[] = {
        {"raster in a clipped group takes its mask's box",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [0, 100, 100, 0],
             "children": [{"type": "path", "is_clip_mask": true, "bounds": [10, 90, 50, 60]},
                          {"type": "raster", "bounds": [0, 100, 100, 0]}]}]}])",
         {{10, 10, 50, 40}}},
        {"rasters in nested groups inherit the clipped group's box",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "children": [
             {"type": "path", "is_clip_mask": true, "bounds": [10, 90, 50, 60]},
             {"type": "group", "children": [{"type": "group", "children": [
                 {"type": "placed"}, {"type": "image"}]}]}]}]}])",
         {{10, 10, 50, 40}, {10, 10, 50, 40}}},
        {"raster directly in a layer is not collected",
         R"([{"type": "layer", "bounds": [0, 100, 100, 0], "children": [{"type": "raster", "bounds": [1, 2, 3, 4]}]}])",
         {}},
        {"clipped group without a mask child uses its own bounds",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [20, 80, 40, 70],
             "children": [{"type": "raster"}]}]}])",
         {{20, 20, 40, 30}}},
        {"mask child with empty bounds is passed over",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [20, 80, 40, 70],
             "children": [{"type": "path", "is_clip_mask": true, "bounds": []},
                          {"type": "path", "is_clip_mask": true, "bounds": [0, 100, 10, 90]},
                          {"type": "raster"}]}]}])",
         {{0, 0, 10, 10}}},
        {"raster under a compound path or nested layer is ignored",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [0, 100, 10, 90],
             "children": [{"type": "compound_path", "children": [{"type": "raster"}]},
                          {"type": "layer", "children": [{"type": "raster"}]}]}]}])",
         {}},
        {"a raster that is the clip mask is not collected",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [0, 100, 10, 90],
             "children": [{"type": "raster", "is_clip_mask": true, "bounds": [0, 100, 10, 90]}]}]}])",
         {}},
        {"inner clipped group uses its own box",
         R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [0, 100, 100, 0],
             "children": [{"type": "raster"}, {"type": "group", "clipped": true, "bounds": [0, 100, 10, 90],
                 "children": [{"type": "raster"}]}, {"type": "image"}]}]}])",
         {{0, 0, 100, 100}, {0, 0, 10, 10}, {0, 0, 100, 100}}},
        {"top-level nodes are only containers",
         R"([{"type": "group", "clipped": true, "bounds": [0, 100, 10, 90], "children": [{"type": "raster"}]},
             {"type": "raster", "bounds": [0, 100, 10, 90]}])",
         {{0, 0, 10, 10}}},
        {"an unclipped group gives no box",
         R"([{"type": "layer", "children": [{"type": "group",
             "bounds": [0, 100, 10, 90], "children": [{"type": "raster"}]}]}])",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = manifest_from(on_artboard(c.tree));
        EXPECT_EQ(rects(collect_clipped_rasters(*m, 100, 100)), c.expected);
    }
}

TEST(ManifestClipBounds, ArtboardToPageConversion)
{
    struct Case
    {
        const char *name;
        const char *artboard; // JSON object text
        double page_w, page_h;
        std::vector<double> bounds;
        ClipBox expected;
    };
    const Case cases[] = {
        {"scaled by half, y flipped",
         R"({"x": 10, "y": 50, "width": 400, "height": 200})",
         200,
         100,
         {10, 50, 410, -150},
         {0, 0, 200, 100}},
        {"width 0 scales by 1",
         R"({"x": 0, "y": 0, "width": 0, "height": 100})",
         200,
         100,
         {5, -10, 15, -20},
         {5, 10, 15, 20}},
        {"negative sizes by their absolute value",
         R"({"x": 0, "y": 0, "width": -400, "height": -200})",
         200,
         100,
         {40, -20, 80, -60},
         {20, 10, 40, 30}},
        {"missing artboard: page size at the origin", "{}", 200, 100, {0, 0, 10, -10}, {0, 0, 10, 10}},
        {"bounds given upside down",
         R"({"x": 0, "y": 100, "width": 100, "height": 100})",
         100,
         100,
         {50, 20, 10, 90},
         {10, 10, 50, 80}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json bounds = Json::array();
        for (double v : c.bounds)
            bounds.push_back(v);
        EXPECT_EQ(page_box_from_bounds(bounds, Json::parse(c.artboard), c.page_w, c.page_h), c.expected);
    }
}

TEST(ManifestClipBounds, MalformedManifestChangesNothing)
{
    const char *trees[] = {
        R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [1, 2, 3], "children": [{"type": "raster"}]}]}])",
        R"([{"type": "layer", "children": [{"type": "group", "clipped": true, "bounds": [1, "a", 3, 4], "children": [{"type": "raster"}]}]}])",
        R"([{"type": "layer", "children": {"type": "raster"}}])",
        R"([5])",
        R"({"type": "layer"})",
    };
    for (const char *tree : trees) {
        SCOPED_TRACE(tree);
        const auto m = manifest_from(on_artboard(tree));
        std::vector<ClipImage> images = {image("i0", {0, 0, 100, 100})};
        images[0].clipped_bbox = ClipBox{1, 1, 2, 2};
        StubEngine e;
        EXPECT_THROW(apply_manifest_clip_bounds(*m, 100, 100, images, e.match()), Error);
        EXPECT_EQ(images[0].clipped_bbox, (ClipBox{1, 1, 2, 2}));
        EXPECT_EQ(e.calls, 0);
    }
}

namespace {

// Two clipped groups: boxes (10,10,50,40) and (0,0,10,10) on page points.
const char *two_groups = R"([{"type": "layer", "children": [
    {"type": "group", "clipped": true, "bounds": [10, 90, 50, 60], "children": [{"type": "raster"}]},
    {"type": "group", "clipped": true, "bounds": [0, 100, 10, 90], "children": [{"type": "image"}]}]}])";

} // namespace

TEST(ManifestClipBounds, TwoRastersOnOneImageLastWins)
{
    const auto m = manifest_from(on_artboard(two_groups));
    std::vector<ClipImage> images = {image("elem_4", {0, 0, 60, 60}), image("elem_5", {5, 0, 15, 10})};
    images[0].linked_clip_id = "elem_1";
    images[0].clipped_bbox = ClipBox{0, 0, 1, 1};
    StubEngine absent;
    LogCapture log;
    EXPECT_EQ(apply_manifest_clip_bounds(*m, 100, 100, images, absent.match()), 2);
    EXPECT_EQ(absent.calls, 1); // one attempt
    // Each raster counts; the last one sets the box; the link id stays.
    EXPECT_EQ(images[0].clipped_bbox, (ClipBox{0, 0, 10, 10}));
    EXPECT_EQ(images[0].linked_clip_id, "elem_1");
    EXPECT_FALSE(images[1].clipped_bbox);
    const std::vector<std::string> expected = {
        "[Bridge] Found 2 clipped raster elements in manifest",
        "  MANIFEST CLIP: Image elem_4 (0.0, 0.0, 60.0, 60.0) -> clipped to (10.0, 10.0, 50.0, 40.0)",
        "  MANIFEST CLIP: Image elem_4 (0.0, 0.0, 60.0, 60.0) -> clipped to (0.0, 0.0, 10.0, 10.0)",
        "[Bridge] Applied 2 clipping corrections from manifest",
    };
    EXPECT_EQ(log.lines, expected);
}

TEST(ManifestClipBounds, CoverageOfExactlyHalfIsNotMatched)
{
    const auto m = manifest_from(on_artboard(R"([{"type": "layer", "children": [
        {"type": "group", "clipped": true, "bounds": [0, 100, 10, 90], "children": [{"type": "raster"}]}]}])"));
    for (bool default_engine : {false, true}) {
        SCOPED_TRACE(default_engine ? "default engine or fallback" : "application path");
        std::vector<ClipImage> images = {image("elem_5", {5, 0, 15, 10}), image("elem_6", {4, 0, 14, 10})};
        StubEngine absent;
        const int n = default_engine ? apply_manifest_clip_bounds(*m, 100, 100, images)
                                     : apply_manifest_clip_bounds(*m, 100, 100, images, absent.match());
        EXPECT_EQ(n, 1);
        EXPECT_FALSE(images[0].clipped_bbox);
        EXPECT_EQ(images[1].clipped_bbox, (ClipBox{0, 0, 10, 10}));
    }
}

TEST(ManifestClipBounds, EngineResultsAreAppliedWithoutLines)
{
    const auto m = manifest_from(on_artboard(two_groups));
    std::vector<ClipImage> images = {image("a", {0, 0, 60, 60}), image("b", {0, 0, 10, 10})};
    StubEngine engine;
    engine.failures = 0;
    engine.answer = {0, 1};
    LogCapture log;
    EXPECT_EQ(apply_manifest_clip_bounds(*m, 100, 100, images, engine.match()), 2);
    EXPECT_EQ(images[0].clipped_bbox, (ClipBox{10, 10, 50, 40}));
    EXPECT_EQ(images[1].clipped_bbox, (ClipBox{0, 0, 10, 10}));
    EXPECT_EQ(log.count("  MANIFEST CLIP:"), 0u);
    EXPECT_EQ(log.lines.back(), "[Bridge] Applied 2 clipping corrections from manifest");
}

TEST(ManifestClipBounds, EngineCallFailureFallsBackOnce)
{
    const auto m = manifest_from(on_artboard(two_groups));
    std::vector<ClipImage> images = {image("a", {0, 0, 60, 60})};
    StubEngine failing;
    failing.call_errors = true;
    LogCapture log;
    EXPECT_EQ(apply_manifest_clip_bounds(*m, 100, 100, images, failing.match()), 2);
    EXPECT_EQ(failing.calls, 1);
    EXPECT_EQ(log.count("  MANIFEST CLIP: Image a "), 2u);
}

TEST(ManifestClipBounds, OtherEngineFailuresReachTheCaller)
{
    const auto m = manifest_from(on_artboard(two_groups));
    std::vector<ClipImage> images = {image("a", {0, 0, 60, 60})};
    const BoxMatchCall broken = [](std::span<const engine::BoxRow>,
                                   std::span<const engine::BoxRow>) -> std::vector<int> {
        throw Error("not an engine failure");
    };
    EXPECT_THROW(apply_manifest_clip_bounds(*m, 100, 100, images, broken), Error);
}

TEST(ManifestClipBounds, NoImagesOrNoRasters)
{
    {
        const auto m = manifest_from(on_artboard(two_groups));
        std::vector<ClipImage> none;
        StubEngine e;
        LogCapture log;
        EXPECT_EQ(apply_manifest_clip_bounds(*m, 100, 100, none, e.match()), 0);
        EXPECT_EQ(e.calls, 0);
        EXPECT_EQ(log.lines.back(), "[Bridge] Applied 0 clipping corrections from manifest");
    }
    {
        const auto m = manifest_from(on_artboard("[]"));
        std::vector<ClipImage> images = {image("a", {0, 0, 60, 60})};
        StubEngine e;
        LogCapture log;
        EXPECT_EQ(apply_manifest_clip_bounds(*m, 100, 100, images, e.match()), 0);
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"[Bridge] No clipped raster elements found in manifest"}));
        EXPECT_EQ(e.calls, 0);
    }
}
