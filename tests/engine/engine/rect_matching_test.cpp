// Both box matchings through the built library and through the application's own
// rules, on one table of cases; then strided layouts and random boxes.

#include "nodrix_test_module.h"

#include "core/manifest/clip_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <atomic>
#include <random>
#include <thread>

using namespace zentile;
using namespace zentile::test;

namespace {

const float nan_f = std::numeric_limits<float>::quiet_NaN();

using Boxes = std::vector<std::array<float, 4>>;

std::vector<float> flat(const Boxes &b)
{
    std::vector<float> out;
    for (const auto &r : b)
        out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::vector<ClipBox> page_boxes(const Boxes &b)
{
    std::vector<ClipBox> out;
    for (const auto &r : b)
        out.push_back({r[0], r[1], r[2], r[3]});
    return out;
}

enum class Op { FindBest, Manifest };

std::vector<int> engine_run(Op op, const nodrix_array &a, const nodrix_array &b)
{
    const nodrix_module *m = nodrix_for_tests();
    std::vector<int32_t> out(static_cast<size_t>(a.shape[0]), 99);
    char msg[512];
    const auto fn = op == Op::FindBest ? m->find_best_clipping_paths : m->match_manifest_clips_to_images;
    const int32_t s = fn(&a, &b, out.data(), a.shape[0], msg, sizeof msg);
    EXPECT_EQ(s, NODRIX_OK) << msg;
    return {out.begin(), out.end()};
}

std::vector<int> engine_run(Op op, const Boxes &first, const Boxes &second)
{
    const std::vector<float> a = flat(first);
    const std::vector<float> b = flat(second);
    return engine_run(op, f32_rows(a, 4), f32_rows(b, 4));
}

std::vector<int> twin_run(Op op, const Boxes &first, const Boxes &second)
{
    const auto a = page_boxes(first);
    const auto b = page_boxes(second);
    return op == Op::FindBest ? best_clips_for_images(a, b) : best_images_for_clips(a, b);
}

struct Case
{
    const char *name;
    Op op;
    Boxes first;  // images for FindBest, manifest clips for Manifest
    Boxes second; // clips for FindBest, images for Manifest
    std::vector<int> expected;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> c = {
        {"no images", Op::FindBest, {}, {{0, 0, 10, 10}}, {}},
        {"no clips", Op::FindBest, {{0, 0, 10, 10}, {5, 5, 8, 8}}, {}, {-1, -1}},
        {"edge touching clip", Op::FindBest, {{0, 0, 10, 10}}, {{10, 0, 20, 10}}, {-1}},
        {"exactly half on the image is kept", Op::FindBest, {{0, 0, 10, 10}}, {{5, 0, 15, 10}}, {0}},
        {"less than half is not", Op::FindBest, {{0, 0, 10, 10}}, {{5.5f, 0, 15.5f, 10}}, {-1}},
        {"tight clip beats a larger one",
         Op::FindBest,
         {{0, 0, 100, 100}},
         {{0, 0, 150, 100}, {10, 10, 90, 90}},
         {1}},
        {"equal scores: first row",
         Op::FindBest,
         {{0, 0, 100, 100}},
         {{10, 10, 20, 20}, {30, 30, 40, 40}},
         {0}},
        {"1/1000 scores as 1/100", Op::FindBest, {{0, 0, 100, 100}}, {{0, 0, 2, 5}, {0, 0, 10, 10}}, {0}},
        {"1/100 first scores as 1/1000", Op::FindBest, {{0, 0, 100, 100}}, {{0, 0, 10, 10}, {0, 0, 2, 5}}, {0}},
        {"zero-width image", Op::FindBest, {{5, 0, 5, 10}}, {{0, 0, 10, 10}}, {-1}},
        {"zero-area clip skipped", Op::FindBest, {{0, 0, 10, 10}}, {{2, 2, 2, 8}, {1, 1, 9, 9}}, {1}},
        {"inverted clip", Op::FindBest, {{0, 0, 10, 10}}, {{10, 10, 0, 0}}, {-1}},
        {"inverted image", Op::FindBest, {{10, 10, 0, 0}}, {{0, 0, 10, 10}}, {-1}},
        {"NaN clip never best",
         Op::FindBest,
         {{0, 0, 10, 10}},
         {{nan_f, 0, 10, 10}, {0, nan_f, 10, 10}, {2, 2, 8, 8}},
         {2}},
        {"NaN clip alone", Op::FindBest, {{0, 0, 10, 10}}, {{0, 0, nan_f, 10}}, {-1}},
        {"NaN image", Op::FindBest, {{nan_f, 0, 10, 10}}, {{0, 0, 10, 10}}, {-1}},
        {"each image its own clip",
         Op::FindBest,
         {{0, 0, 10, 10}, {20, 0, 30, 10}},
         {{21, 1, 29, 9}, {1, 1, 9, 9}},
         {1, 0}},

        {"no manifest clips", Op::Manifest, {}, {{0, 0, 10, 10}}, {}},
        {"no images", Op::Manifest, {{0, 0, 10, 10}}, {}, {-1}},
        {"exactly half is not matched", Op::Manifest, {{0, 0, 10, 10}}, {{5, 0, 15, 10}}, {-1}},
        {"more than half is", Op::Manifest, {{0, 0, 10, 10}}, {{4, 0, 14, 10}}, {0}},
        {"edge touching image", Op::Manifest, {{0, 0, 10, 10}}, {{0, 10, 10, 20}}, {-1}},
        {"largest intersection wins",
         Op::Manifest,
         {{0, 0, 10, 10}},
         {{0, 0, 6, 10}, {0, 0, 8, 10}, {0, 0, 7, 10}},
         {1}},
        {"equal intersections: first row",
         Op::Manifest,
         {{0, 0, 10, 10}},
         {{-5, -5, 15, 15}, {0, 0, 10, 10}},
         {0}},
        {"zero-area clip", Op::Manifest, {{0, 0, 0, 10}}, {{0, 0, 10, 10}}, {-1}},
        {"inverted clip", Op::Manifest, {{10, 10, 0, 0}}, {{0, 0, 10, 10}}, {-1}},
        {"inverted image", Op::Manifest, {{0, 0, 10, 10}}, {{10, 10, 0, 0}}, {-1}},
        {"NaN image never best",
         Op::Manifest,
         {{0, 0, 10, 10}},
         {{0, 0, 10, nan_f}, {nan_f, 0, 10, 10}, {0, 0, 9, 10}},
         {2}},
        {"NaN clip", Op::Manifest, {{0, nan_f, 10, 10}}, {{0, 0, 10, 10}}, {-1}},
    };
    return c;
}

} // namespace

TEST(NodrixRects, TableThroughEngineAndTwin)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(std::string(c.op == Op::FindBest ? "find_best: " : "manifest: ") + c.name);
        EXPECT_EQ(engine_run(c.op, c.first, c.second), c.expected);
        EXPECT_EQ(twin_run(c.op, c.first, c.second), c.expected);
    }
}

TEST(NodrixRects, RowsAreReadThroughStrides)
{
    const Boxes images = {{0, 0, 10, 10}, {20, 0, 30, 10}, {40, 0, 50, 10}};
    const Boxes clips = {{41, 1, 49, 9}, {1, 1, 9, 9}, {18, 0, 30, 10}};
    const std::vector<int> expected = engine_run(Op::FindBest, images, clips);
    ASSERT_EQ(expected, (std::vector<int>{1, 2, 0}));

    // Rows of five values (stride 20 bytes), the fifth a poison value.
    std::vector<float> wide;
    for (const auto &r : images) {
        wide.insert(wide.end(), r.begin(), r.end());
        wide.push_back(nan_f);
    }
    nodrix_array a = f32_rows(wide, 5);
    const std::vector<float> c = flat(clips);
    EXPECT_EQ(engine_run(Op::FindBest, a, f32_rows(c, 4)), expected);

    // Column-major storage of the same image boxes.
    std::vector<float> cols(12);
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 4; ++k)
            cols[k * 3 + i] = images[i][k];
    nodrix_array cm{};
    cm.data = cols.data();
    cm.dtype = NODRIX_FLOAT32;
    cm.ndim = 2;
    cm.shape[0] = 3;
    cm.shape[1] = 4;
    cm.strides[0] = sizeof(float);
    cm.strides[1] = 3 * sizeof(float);
    EXPECT_EQ(engine_run(Op::FindBest, cm, f32_rows(c, 4)), expected);

    // Rows in reverse through a negative stride: the clips' order flips.
    const std::vector<float> cf = flat(clips);
    nodrix_array rev = f32_rows(cf, 4);
    rev.data = cf.data() + 8;
    rev.strides[0] = -16;
    const std::vector<float> imf = flat(images);
    EXPECT_EQ(engine_run(Op::FindBest, f32_rows(imf, 4), rev), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(engine_run(Op::Manifest, rev, f32_rows(imf, 4)), (std::vector<int>{1, 0, 2}));
}

namespace {

// Exact link score as a fraction num/den of integer areas: overlap / max(ratio, 1/100).
struct Score
{
    long long num = 0, den = 1;
    bool operator<(const Score &o) const { return num * o.den < o.num * den; }
    bool operator==(const Score &o) const { return num * o.den == o.num * den; }
};

long long iarea(const std::array<float, 4> &b)
{
    return static_cast<long long>((b[3] - b[1]) * (b[2] - b[0]));
}

} // namespace

// Integer boxes make every area exact in both precisions; the engine and the twin
// must then agree with the exact rule wherever the best score is not a tie.
TEST(NodrixRects, EngineAndTwinAgreeOnRandomBoxes)
{
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<int> coord(0, 20);
    const auto box = [&] {
        return std::array<float, 4>{float(coord(rng)), float(coord(rng)), float(coord(rng)), float(coord(rng))};
    };
    int compared = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        Boxes images(1 + trial % 4), clips(trial % 7);
        for (auto &b : images)
            b = box();
        for (auto &b : clips)
            b = box();
        SCOPED_TRACE(trial);

        const std::vector<int> engine_fb = engine_run(Op::FindBest, images, clips);
        const std::vector<int> twin_fb = twin_run(Op::FindBest, images, clips);
        for (size_t i = 0; i < images.size(); ++i) {
            const long long a = iarea(images[i]);
            if (a <= 0) {
                EXPECT_EQ(engine_fb[i], -1);
                EXPECT_EQ(twin_fb[i], -1);
                continue;
            }
            Score best{-1, 1};
            int best_j = -1;
            bool tie = false;
            for (size_t j = 0; j < clips.size(); ++j) {
                const auto &c = clips[j];
                const long long ca = iarea(c);
                const auto &im = images[i];
                const float x0 = std::max(im[0], c[0]), y0 = std::max(im[1], c[1]);
                const float x1 = std::min(im[2], c[2]), y1 = std::min(im[3], c[3]);
                if (ca <= 0 || x0 >= x1 || y0 >= y1)
                    continue;
                const long long in = static_cast<long long>((y1 - y0) * (x1 - x0));
                if (2 * in < ca)
                    continue;
                // overlap / ratio = in*a/ca^2 when ca/a >= 1/100, else 100*in/ca.
                const Score s = 100 * ca >= a ? Score{in * a, ca * ca} : Score{100 * in, ca};
                if (best < s) {
                    best = s;
                    best_j = static_cast<int>(j);
                    tie = false;
                } else if (s == best) {
                    tie = true;
                }
            }
            if (tie)
                continue;
            ++compared;
            EXPECT_EQ(engine_fb[i], best_j) << "image " << i;
            EXPECT_EQ(twin_fb[i], best_j) << "image " << i;
        }
        // Intersections of integer boxes are exact in both: always the same answer.
        EXPECT_EQ(engine_run(Op::Manifest, clips, images), twin_run(Op::Manifest, clips, images));
    }
    EXPECT_GT(compared, 1000);
}

// The library keeps no state: calls overlapping on many threads give the results
// of one thread.
TEST(NodrixRects, OverlappingCallsShareNothing)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coord(0.0f, 100.0f);
    std::vector<std::pair<Boxes, Boxes>> inputs(64);
    for (auto &[a, b] : inputs) {
        a.resize(20);
        b.resize(30);
        for (auto *list : {&a, &b})
            for (auto &r : *list) {
                const float x = coord(rng), y = coord(rng);
                r = {x, y, x + coord(rng) / 4, y + coord(rng) / 4};
            }
    }
    std::vector<std::vector<int>> expected;
    for (const auto &[a, b] : inputs) {
        expected.push_back(engine_run(Op::FindBest, a, b));
        expected.push_back(engine_run(Op::Manifest, a, b));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const nodrix_module *m = nodrix_for_tests();
            for (int round = 0; round < 50; ++round)
                for (size_t i = 0; i < inputs.size(); ++i) {
                    const size_t k = (i + static_cast<size_t>(t) * 7 + static_cast<size_t>(round)) %
                                     inputs.size();
                    const std::vector<float> a = flat(inputs[k].first), b = flat(inputs[k].second);
                    const nodrix_array aa = f32_rows(a, 4), ba = f32_rows(b, 4);
                    std::vector<int32_t> out(inputs[k].first.size());
                    char msg[128];
                    const bool manifest = (round + t) % 2 == 1;
                    const auto fn = manifest ? m->match_manifest_clips_to_images : m->find_best_clipping_paths;
                    if (fn(&aa, &ba, out.data(), aa.shape[0], msg, sizeof msg) != NODRIX_OK ||
                        std::vector<int>(out.begin(), out.end()) != expected[k * 2 + (manifest ? 1 : 0)])
                        ++mismatches;
                }
        });
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
