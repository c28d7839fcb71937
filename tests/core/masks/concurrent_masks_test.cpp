// Group masks whose members render on worker threads against the same masks
// rendered one member after another: same pixels, same reports in the same order,
// the same failure at the same point.

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/masks/member_masks.h"
#include "core/masks/group_mask.h"
#include "core/masks/member_cache.h"
#include "core/raster/image_files.h"
#include "core/util/error.h"

#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

using namespace zentile;

namespace {

Json entry(const char *type, Json id)
{
    return Json{{"id", std::move(id)}, {"name", "n"}, {"type", type}};
}

Json shape_entry(const char *id, Json shape)
{
    Json e = entry("Shape", id);
    e["shape_data"] = std::move(shape);
    return e;
}

Json subtract_rect()
{
    return shape_entry("cut", Json{{"type", "rect"},
                                   {"x0", 0.3},
                                   {"y0", 0.2},
                                   {"x1", 0.6},
                                   {"y1", 0.7},
                                   {"fading", 0.0},
                                   {"blend_mode", "subtract"}});
}

Json soft_ellipse()
{
    return shape_entry(
        "soft",
        Json{{"type", "ellipse"}, {"cx", 0.7}, {"cy", 0.4}, {"rx", 0.15}, {"ry", 0.2}, {"fading", 0.5}});
}

// What a source saw on the compositing thread, in order; calls off that thread are
// counted.
struct Seen
{
    explicit Seen() : home(QThread::currentThread()) {}

    void on_home(const QString &what)
    {
        EXPECT_EQ(QThread::currentThread(), home) << what.toStdString();
        events << what;
    }
    void rendered()
    {
        if (QThread::currentThread() != home)
            ++off_home;
    }

    QThread *home;
    QStringList events;
    std::atomic<int> off_home{0};
};

// The export document's member renders, with the compositing-thread calls recorded.
class DocumentSource : public MemberMaskSource
{
public:
    DocumentSource(ExportDocument &doc, int dpi, bool concurrent)
        : _doc(doc), _dpi(dpi), _concurrent(concurrent)
    {}

    bool concurrent() const override { return _concurrent; }
    QImage element_batch(const QStringList &ids) override
    {
        seen.rendered();
        return _doc.render_elements_batch(ids, _dpi);
    }
    QImage ink(const QString &key) override
    {
        seen.rendered();
        return _doc.render_color_mask(key, _dpi);
    }
    QImage layer(const Json &id) override
    {
        seen.rendered();
        return _doc.render_layer_mask(id, _dpi);
    }
    void shape_rendered(const Json &e, const QImage &raster) override
    {
        seen.on_home(QStringLiteral("shape ") + QString::fromStdString(e["id"].dump()) + QLatin1Char(' ') +
                     QString::number(raster.width()));
    }
    void entry_done() override { seen.on_home(QStringLiteral("done")); }

    Seen seen;

private:
    ExportDocument &_doc;
    int _dpi;
    bool _concurrent;
};

bool any_set(const QImage &grey)
{
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if (grey.constScanLine(y)[x])
                return true;
    return false;
}

} // namespace

namespace {

// Composes fixture groups in turn and on workers and compares. With shapes, the
// shapes and the painter-scaled preview site take part too (the image library paints
// those on a thread pool of its own, which the thread checker cannot follow).
// Returns the number of masks compared.
int compare_fixture_masks(const QString &dir, bool shapes)
{

    const struct
    {
        const char *file;
        int dpi;
    } files[] = {{"datalogics_Layers.pdf", 20},
                 {"beer_brand_label.ai", 20},
                 {"game_menu_placed_images.ai", 15}};
    int compared = 0;
    for (const auto &f : files) {
        SCOPED_TRACE(f.file);
        const QString path = dir + QLatin1Char('/') + QString::fromLatin1(f.file);
        if (!QFileInfo::exists(path))
            continue;
        AIExtractor ai(path);
        ColorExtractor colors(ai.doc);
        ExtractorExportDocument doc(ai, colors);

        // Inks, elements, layers and shapes interleaved, so that lighten and the
        // subtract shape's multiply meet in an order where it matters.
        std::vector<Json> inks, elements, layers;
        for (const auto &[key, bucket] : colors.colors)
            if (inks.size() < 6)
                inks.push_back(entry("Color", key));
        for (const ElementPtr &e : colors.elements)
            if (elements.size() < 5 && (elements.empty() || e->type != "text"))
                elements.push_back(entry("Element", e->id));
        for (const Json &l : ai.metadata["layers"])
            if (layers.size() < 3 && l.contains("id"))
                layers.push_back(entry(layers.size() == 1 ? "Sub-Layer" : "Layer", l["id"]));
        EXPECT_GE(inks.size(), 2u);
        Json entries = Json::array();
        for (std::size_t i = 0; i < 6; ++i) {
            if (i < inks.size())
                entries.push_back(inks[i]);
            if (i < elements.size())
                entries.push_back(elements[i]);
            if (i < layers.size())
                entries.push_back(layers[i]);
            if (shapes && i == 1)
                entries.push_back(subtract_rect());
            if (shapes && i == 2)
                entries.push_back(soft_ellipse());
        }

        const PageSize page = doc.page_size();
        // Members and a canvas below 2^17 pixels, which the image library converts
        // and paints on the calling thread alone (its own thread pool is invisible to
        // the thread checker); the canvas is smaller, so members are resampled.
        GroupMaskSite exported;
        exported.canvas = page_canvas_size(page, 12);
        GroupMaskSite preview = exported;
        preview.scaling = MemberScaling::Smooth;
        preview.feather_shapes = true;
        preview.by_kind = true;
        std::vector<GroupMaskSite> sites{exported};
        if (shapes)
            sites.push_back(preview);
        // with a member cache for the fits: members taken together are lightened in
        // one pass, up to each shape
        for (std::size_t i = 0, n = sites.size(); i < n; ++i) {
            sites.push_back(sites[i]);
            sites.back().fits = std::make_shared<MemberCache>();
        }
        for (const GroupMaskSite &site : sites) {
            SCOPED_TRACE(std::string(site.by_kind ? "by kind" : "in order") + (site.fits ? ", fits kept" : ""));
            DocumentSource in_turn(doc, f.dpi, false);
            DocumentSource workers(doc, f.dpi, true);
            const QImage a = compose_group_mask(entries, site, in_turn);
            const QImage b = compose_group_mask(entries, site, workers);
            EXPECT_FALSE(a.isNull());
            EXPECT_TRUE(any_set(a));
            EXPECT_TRUE(a == b);
            EXPECT_EQ(in_turn.seen.events, workers.seen.events);
            EXPECT_EQ(in_turn.seen.off_home.load(), 0);
            EXPECT_GT(workers.seen.off_home.load(), 0);
            ++compared;
        }
    }
    return compared;
}

} // namespace

TEST(GroupMaskConcurrency, FixtureMasksMatchTheMasksRenderedInTurn)
{
    const auto dir = test::shared_fixture(QStringLiteral("pdf"));
    if (!dir)
        GTEST_SKIP() << "shared fixture absent (../shared/fixtures/pdf), skipped";
    if (compare_fixture_masks(*dir, true) == 0)
        GTEST_SKIP() << "no fixture of ../shared/fixtures/pdf present, skipped";
}

// The same without shapes, for the thread checker's run.
TEST(GroupMaskThreads, FixtureMembersRenderOnWorkers)
{
    const auto dir = test::shared_fixture(QStringLiteral("pdf"));
    if (!dir)
        GTEST_SKIP() << "shared fixture absent (../shared/fixtures/pdf), skipped";
    if (compare_fixture_masks(*dir, false) == 0)
        GTEST_SKIP() << "no fixture of ../shared/fixtures/pdf present, skipped";
}

namespace {

// Synthetic members that take a random while, report through member_report, and
// fail as told: "lost" reports a failure and gives nothing, "throw" reports and
// throws.
class ScriptedSource : public MemberMaskSource
{
public:
    ScriptedSource(bool concurrent, QSize size) : _concurrent(concurrent), _size(size) {}

    bool concurrent() const override { return _concurrent; }
    QImage element_batch(const QStringList &ids) override
    {
        return member(QStringLiteral("batch"), ids.size());
    }
    QImage ink(const QString &key) override { return member(key, int(key.size())); }
    QImage layer(const Json &id) override { return member(QStringLiteral("layer"), id.get<int>()); }
    void shape_rendered(const Json &e, const QImage &) override
    {
        seen.on_home(QStringLiteral("shape ") + QString::fromStdString(e["id"].dump()));
    }
    void entry_done() override { seen.on_home(QStringLiteral("done")); }

    Seen seen;

private:
    QImage member(const QString &name, int salt)
    {
        seen.rendered();
        int delay = 0;
        {
            const std::lock_guard lock(_mutex);
            delay = std::uniform_int_distribution<int>(0, 3)(_random);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        member_report([this, name] { seen.on_home(QStringLiteral("start ") + name); });
        if (name == QLatin1String("lost")) {
            member_report([this] { seen.on_home(QStringLiteral("lost failed")); });
            return {};
        }
        if (name == QLatin1String("throw"))
            throw Error("engine down");
        // Transparent, with a box of partial coverage that depends on the member.
        QImage img = new_raster(_size + QSize(1, 1), QImage::Format_RGBA8888);
        const QRect box((salt * 13) % _size.width(), (salt * 7) % _size.height(), 31, 21);
        const uchar a = uchar(90 + (salt * 37) % 160);
        for (int y = box.top(); y <= std::min(box.bottom(), img.height() - 1); ++y)
            for (int x = box.left(); x <= std::min(box.right(), img.width() - 1); ++x) {
                uchar *p = img.scanLine(y) + x * 4;
                p[0] = 20;
                p[1] = 40;
                p[2] = 60;
                p[3] = a;
            }
        return img;
    }

    bool _concurrent;
    QSize _size;
    std::mutex _mutex;
    std::mt19937 _random{7};
};

} // namespace

namespace {

void compare_failures_and_reports(bool shapes)
{
    const QSize size(120, 90);
    struct Case
    {
        const char *name;
        std::vector<const char *> inks; // between the element batch, layers and shapes
        bool throws;
    };
    const Case cases[] = {
        {"all render", {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "g7", "h8", "i9"}, false},
        {"one lost", {"a", "lost", "ccc", "dddd", "lost", "ffffff"}, false},
        {"one throws", {"a", "bb", "throw", "dddd", "eeeee", "ffffff", "g7", "h8"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json entries = Json::array({entry("Element", "e1"), entry("Element", "e2")});
        for (std::size_t i = 0; i < c.inks.size(); ++i) {
            entries.push_back(entry("Color", c.inks[i]));
            if (i % 3 == 1)
                entries.push_back(entry("Layer", int(i)));
            if (shapes && i == 1)
                entries.push_back(subtract_rect());
        }
        GroupMaskSite site;
        site.canvas = size;
        ScriptedSource in_turn(false, size);
        ScriptedSource workers(true, size);
        QImage a, b;
        std::string error_a, error_b;
        try {
            a = compose_group_mask(entries, site, in_turn);
        } catch (const Error &e) {
            error_a = e.what();
        }
        try {
            b = compose_group_mask(entries, site, workers);
        } catch (const Error &e) {
            error_b = e.what();
        }
        EXPECT_EQ(error_a, c.throws ? "engine down" : "");
        EXPECT_EQ(error_b, error_a);
        EXPECT_TRUE(a == b);
        EXPECT_EQ(workers.seen.events, in_turn.seen.events);
        EXPECT_GT(workers.seen.off_home.load(), 0);
        if (c.throws) {
            // Nothing of the members after the failing one is reported.
            EXPECT_EQ(in_turn.seen.events.last(), QStringLiteral("start throw"));
            EXPECT_FALSE(workers.seen.events.contains(QStringLiteral("start dddd")));
        }
    }
}

} // namespace

// Inks drawn over their boxes and named for the site's fits, on worker threads.
class KeptInks : public DocumentSource
{
public:
    KeptInks(ExportDocument &doc, const ColorExtractor &colors, int dpi)
        : DocumentSource(doc, dpi, true), _colors(colors), _dpi(dpi)
    {}
    PlacedMember placed_ink(const QString &key) override
    {
        seen.rendered();
        PlacedMember m = render_color_coverage_placed(_colors, key.toStdString(), _dpi);
        m.cache_key = "ink|" + key.toStdString();
        return m;
    }

private:
    const ColorExtractor &_colors;
    int _dpi;
};

// Members whose fits a cache keeps are lightened together, up to each shape: the mask
// of every member combined in turn without the cache, in entry order and by kind, the
// first time and again with every fit kept; on a built label of overlapping inks.
// (The shape's painting runs on the image library's own threads: not a thread
// checker's test.)
TEST(GroupMaskConcurrency, MembersLightenedTogetherEqualTheMaskComposedInTurn)
{
    AIExtractor ai(test::write_many_ink_label(test::test_output_dir() + QStringLiteral("/label.pdf")));
    ColorExtractor colors(ai.doc);
    ExtractorExportDocument doc(ai, colors);
    Json entries = Json::array();
    int i = 0;
    for (const auto &[key, bucket] : colors.colors) {
        if (i == 12)
            entries.push_back(subtract_rect());
        if (i++ < 30)
            entries.push_back(entry("Color", key));
    }
    for (const bool by_kind : {false, true}) {
        SCOPED_TRACE(by_kind ? "by kind" : "in order");
        GroupMaskSite plain;
        plain.canvas = page_canvas_size(doc.page_size(), 12);
        plain.by_kind = by_kind;
        GroupMaskSite kept = plain;
        kept.fits = std::make_shared<MemberCache>();
        DocumentSource in_turn(doc, 30, false);
        const QImage reference = compose_group_mask(entries, plain, in_turn);
        EXPECT_TRUE(any_set(reference));
        // the second run takes every fit from the cache: members are ready at once
        for (int run = 0; run < 2; ++run) {
            KeptInks workers(doc, colors, 30);
            EXPECT_TRUE(compose_group_mask(entries, kept, workers) == reference) << "run " << run;
            EXPECT_EQ(workers.seen.events, in_turn.seen.events);
        }
    }
}

TEST(GroupMaskConcurrency, FailuresAndReportsComeInEntryOrder)
{
    compare_failures_and_reports(true);
}

TEST(GroupMaskThreads, FailuresAndReportsComeInEntryOrder)
{
    compare_failures_and_reports(false);
}

TEST(GroupMaskConcurrency, PreviewLayerImagesMatchTheirFiles)
{
    // The preview sites keep layers rendered as images; they must hold what the
    // layer file held: colour for preview paths, grey for mask paths.
    const auto dir = test::shared_fixture(QStringLiteral("pdf/datalogics_Layers.pdf"));
    if (!dir)
        GTEST_SKIP() << "shared fixture absent (../shared/fixtures/pdf/datalogics_Layers.pdf), skipped";
    AIExtractor ai(*dir);
    ColorExtractor colors(ai.doc);
    ExtractorExportDocument doc(ai, colors);
    const QString out = test::test_output_dir();
    for (const QString &name :
         {QStringLiteral("/Zentile_Preview/layer_a.png"), QStringLiteral("/x/layer_mask.png")}) {
        SCOPED_TRACE(name.toStdString());
        for (const Json &l : ai.metadata["layers"]) {
            const QString path = out + name;
            QDir().mkpath(QFileInfo(path).absolutePath());
            doc.export_layer_mask(l["id"], path, 50);
            const QImage file = read_image_file(path).convertToFormat(QImage::Format_RGBA8888);
            const QImage image = doc.render_layer_mask_of(l["id"], path, 50);
            ASSERT_EQ(image.format(), QImage::Format_RGBA8888);
            EXPECT_TRUE(image == file);
        }
    }
}

namespace {

// Inks painted every way the ink masks paint: fills (non-zero and even-odd), half
// transparent fills, strokes with caps, joins and dashes, and text.
QByteArray painted_inks_pdf()
{
    test::PdfBuilder b;
    const int font = b.add_font("Helvetica");
    const int half = b.add_object("<< /Type /ExtGState /ca 0.4 /CA 0.6 >>");
    test::PdfPageSpec page;
    page.width = 300;
    page.height = 200;
    page.content =
        "1 0 0 rg 10 10 100 50 re f\n"
        "0 0 1 RG 3.5 w 1 J 1 j 20 20 m 280 180 l 200 30 l S\n"
        "0 0 1 RG 2 w [6 3] 1 d 30 150 m 250 120 l S\n"
        "q /G1 gs 0 0.5 0 rg 50 50 m 150 190 l 250 50 l h f 0.2 0.3 0.4 RG 5 w 60 60 m 240 90 l S Q\n"
        "0 0.5 0 rg 120 20 m 200 20 l 160 90 l h 140 30 m 180 30 l 160 70 l h f*\n"
        "0 0.5 0 rg 210 140 m 290 140 290 195 250 195 c 210 195 210 140 210 140 c f\n"
        "BT /F1 24 Tf 1 0 0 rg 30 100 Td (Zentile) Tj ET\n";
    page.fonts = {{"F1", font}};
    page.ext_gstates = {{"G1", half}};
    b.add_page(page);
    return b.bytes();
}

} // namespace

TEST(GroupMaskConcurrency, InkCoverageEqualsTheAlphaOfTheInkMask)
{
    std::vector<std::pair<QString, std::shared_ptr<PdfDocument>>> docs;
    docs.emplace_back(QStringLiteral("built"),
                      std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(painted_inks_pdf())));
    if (const auto dir = test::shared_fixture(QStringLiteral("pdf"))) {
        for (const QString &name :
             QDir(*dir).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.ai")}, QDir::Files)) {
            try {
                docs.emplace_back(name, std::shared_ptr<PdfDocument>(
                                            PdfDocument::open_file(*dir + QLatin1Char('/') + name)));
            } catch (const std::exception &) {
            }
        }
    } else {
        std::printf("shared fixtures absent (../shared/fixtures/pdf): the built page alone\n");
    }
    for (const auto &[name, doc] : docs) {
        SCOPED_TRACE(name.toStdString());
        const ColorExtractor colors(doc);
        ASSERT_FALSE(colors.colors.empty());
        for (const int dpi : {37, 96}) {
            for (const auto &[key, bucket] : colors.colors) {
                SCOPED_TRACE(key + " at " + std::to_string(dpi));
                const QImage cov = render_color_coverage(colors, key, dpi);
                ASSERT_EQ(cov.format(), QImage::Format_Grayscale8);
                EXPECT_TRUE(cov == alpha_channel(render_color_mask(colors, key, dpi)));
            }
        }
        EXPECT_TRUE(render_color_coverage(colors, "Fill (0.12,0.34,0.56) no such", 50).isNull());
    }
}

TEST(GroupMaskConcurrency, MembersDrawnOverTheirBoxEqualTheWholeRenders)
{
    std::vector<std::pair<QString, std::shared_ptr<PdfDocument>>> docs;
    docs.emplace_back(QStringLiteral("built"),
                      std::shared_ptr<PdfDocument>(PdfDocument::open_pdf_bytes(painted_inks_pdf())));
    if (const auto dir = test::shared_fixture(QStringLiteral("pdf"))) {
        for (const QString &name :
             QDir(*dir).entryList({QStringLiteral("*.pdf"), QStringLiteral("*.ai")}, QDir::Files)) {
            try {
                docs.emplace_back(name, std::shared_ptr<PdfDocument>(
                                            PdfDocument::open_file(*dir + QLatin1Char('/') + name)));
            } catch (const std::exception &) {
            }
        }
    } else {
        std::printf("shared fixtures absent (../shared/fixtures/pdf): the built page alone\n");
    }
    int smaller = 0;
    for (const auto &[name, doc] : docs) {
        SCOPED_TRACE(name.toStdString());
        const ColorExtractor colors(doc);
        ASSERT_FALSE(colors.colors.empty());
        for (const int dpi : {37, 96, 150}) {
            for (const auto &[key, bucket] : colors.colors) {
                SCOPED_TRACE(key + " at " + std::to_string(dpi));
                const PlacedMember placed = render_color_coverage_placed(colors, key, dpi);
                const QImage whole = render_color_mask(colors, key, dpi);
                ASSERT_EQ(placed.frame, whole.size());
                ASSERT_TRUE(
                    QRect(QPoint(0, 0), placed.frame).contains(QRect(placed.at, placed.coverage.size())));
                EXPECT_TRUE(whole_coverage(placed) == alpha_channel(whole));
                if (dpi != 150) {
                    // the RGBA member over its box: the whole render's bytes
                    const PlacedImage part = render_color_mask_part(colors, key, dpi);
                    ASSERT_EQ(part.frame, whole.size());
                    EXPECT_TRUE(whole_image(part) == whole);
                }
                smaller += placed.coverage.width() * placed.coverage.height() < whole.width() * whole.height()
                               ? 1
                               : 0;
            }
            // element batches: every element, and every third one
            QStringList all, thirds;
            for (std::size_t i = 0; i < colors.elements.size(); ++i) {
                const QString id = QString::fromStdString(colors.elements[i]->id);
                all << id;
                if (i % 3 == 0)
                    thirds << id;
            }
            for (const QStringList &ids : {all, thirds, QStringList{QStringLiteral("no such element")}}) {
                SCOPED_TRACE(ids.size());
                const PlacedMember placed = render_elements_batch_placed(colors, ids, dpi);
                const QImage whole = render_elements_batch_mask(colors, ids, dpi);
                ASSERT_EQ(placed.frame, whole.size());
                EXPECT_TRUE(whole_coverage(placed) == member_coverage(whole));
                EXPECT_TRUE(whole_image(render_elements_batch_part(colors, ids, dpi)) == whole);
            }
        }
        EXPECT_TRUE(render_color_coverage_placed(colors, "Fill (0.12,0.34,0.56) no such", 50).isNull());
        EXPECT_TRUE(render_elements_batch_placed(colors, {}, 50).isNull());
    }
    EXPECT_GT(smaller, 0);
}
