// Member masks and the base texture rendered from documents built here.

#include "core/masks/member_masks.h"

#include "core/analysis/color_extractor.h"
#include "core/export/base_texture.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_layers.h"
#include "core/masks/group_mask.h"
#include "core/util/log.h"

#include "../analysis/analysis_documents.h"
#include "../../support/pdf_builder.h"
#include "../../support/test_support.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <map>

using namespace zentile;
using namespace zentile::test;

namespace {

// Page 200 x 100 (y up in the content stream: display y = 100 - y):
//   red filled square, display (20, 40)-(60, 80);
//   blue 5-point line at display y = 50 from x 100 to 180, round caps;
//   black text "Hi" at 24 points, baseline display y = 30;
//   a black filled square display (150, 5)-(170, 25).
QByteArray art_pdf(int rotate = 0)
{
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    PdfPageSpec page;
    page.rotate = rotate;
    page.content = "1 0 0 rg 20 20 40 40 re f\n"
                   "0 0 1 RG 5 w 1 J 100 50 m 180 50 l S\n"
                   "BT /F1 24 Tf 0 0 0 rg 110 70 Td (Hi) Tj ET\n"
                   "0 0 0 rg 150 75 20 20 re f\n";
    page.fonts = {{"F1", font}};
    b.add_page(page);
    return b.bytes();
}

std::string id_of(const ColorExtractor &ce, const std::function<bool(const ElementRecord &)> &pred)
{
    for (const ElementPtr &e : ce.elements)
        if (pred(*e))
            return e->id;
    return {};
}

QImage load(const QString &path)
{
    QImage img;
    img.load(path, "PNG");
    return img;
}

// Number of pixels whose red channel is above the threshold.
int count_bright(const QImage &img, int threshold = 127)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += QColor(img.pixel(x, y)).red() > threshold;
    return n;
}

QString out(const QString &name)
{
    return QDir(test_output_dir()).filePath(name);
}

} // namespace

TEST(ElementBatchMask, WhiteExactlyOverTheElements)
{
    const Analysed a = analyse_pdf(art_pdf());
    const std::string square = id_of(*a.ce, [](const ElementRecord &e) {
        return e.type == "path" && e.color_key == "Fill (1.00,0.00,0.00)";
    });
    ASSERT_FALSE(square.empty());
    const QString path = out(QStringLiteral("square.png"));
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(square)}, path, 72));
    const QImage img = load(path);
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_FALSE(img.hasAlphaChannel());
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 20 && x < 60 && y >= 40 && y < 80;
            ASSERT_EQ(QColor(img.pixel(x, y)), inside ? QColor(Qt::white) : QColor(Qt::black)) << x << "," << y;
        }
    // At 150 dpi the image has the size of a page render at 150 dpi.
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(square)}, path));
    EXPECT_EQ(load(path).size(), render_page(*a.doc, 150, false).size());
}

TEST(ElementBatchMask, StrokesAtTheDefaultWidthTextsAndUnknownIds)
{
    const Analysed a = analyse_pdf(art_pdf());
    const std::string line = id_of(*a.ce, [](const ElementRecord &e) { return e.paint_type == "stroke"; });
    const std::string text = id_of(*a.ce, [](const ElementRecord &e) { return e.type == "text"; });
    ASSERT_FALSE(line.empty());
    ASSERT_FALSE(text.empty());
    const QString path = out(QStringLiteral("line.png"));
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(line)}, path, 72));
    const QImage img = load(path);
    // Width 5 on the page, 1 in the mask: rows 49..50 lit, 47 and 53 dark.
    EXPECT_GT(QColor(img.pixel(140, 50)).red() + QColor(img.pixel(140, 49)).red(), 200);
    EXPECT_EQ(QColor(img.pixel(140, 47)).red(), 0);
    EXPECT_EQ(QColor(img.pixel(140, 53)).red(), 0);
    EXPECT_EQ(QColor(img.pixel(40, 60)).red(), 0);

    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(text)}, path, 72));
    const QImage t = load(path);
    int lit = 0;
    for (int y = 8; y < 32; ++y)
        for (int x = 108; x < 140; ++x)
            lit += QColor(t.pixel(x, y)).red() > 127;
    EXPECT_GT(lit, 40);
    EXPECT_EQ(count_bright(t), lit);

    ASSERT_TRUE(
        export_elements_batch_mask(*a.ce, {QStringLiteral("elem_999"), QStringLiteral("nope")}, path, 72));
    EXPECT_EQ(count_bright(load(path), 0), 0);

    const QString none = out(QStringLiteral("none.png"));
    EXPECT_FALSE(export_elements_batch_mask(*a.ce, {}, none, 72));
    EXPECT_FALSE(QFile::exists(none));
}

TEST(ElementBatchMask, FilledAndStrokedPathIsFilledOnly)
{
    // A red square (display 50..110 x 20..80) stroked 10 points wide in blue.
    PdfBuilder b;
    PdfPageSpec page;
    page.content = "1 0 0 rg 0 0 1 RG 10 w 50 20 60 60 re B\n";
    b.add_page(page);
    const Analysed a = analyse_pdf(b.bytes());
    ASSERT_EQ(a.ce->elements.size(), 1u);
    const ElementRecord &e = *a.ce->elements.front();
    ASSERT_EQ(e.paint_type, "fill");
    ASSERT_EQ(e.draw_cmd->type, "fs");
    // The page shows the stroke outside the square; the ink mask keeps it.
    const QImage ink = render_color_mask(*a.ce, e.color_key, 72).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(ink.pixelColor(47, 50).alpha(), 255);
    const QImage batch = render_elements_batch_mask(*a.ce, {QString::fromStdString(e.id)}, 72);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 50 && x < 110 && y >= 20 && y < 80;
            ASSERT_EQ(QColor(batch.pixel(x, y)), inside ? QColor(Qt::white) : QColor(Qt::black))
                << x << "," << y;
        }
}

TEST(ElementBatchMask, ImageWithAndWithoutItsLinkedClip)
{
    // An image shown through a triangular clip: display triangle (20, 90), (80, 90),
    // (50, 30) over the image box (20, 30)-(80, 90).
    PdfBuilder b;
    const int image = b.add_image(12, 12, 0, 200, 0);
    PdfPageSpec page;
    page.content = "q 20 10 m 80 10 l 50 70 l h W n 60 0 0 60 20 10 cm /Im1 Do Q\n";
    page.xobjects = {{"Im1", image}};
    b.add_page(page);
    const Analysed a = analyse_pdf(b.bytes());
    const std::string img_id = id_of(*a.ce, [](const ElementRecord &e) { return e.type == "image"; });
    const std::string clip_id = id_of(*a.ce, [](const ElementRecord &e) { return e.paint_type == "clip"; });
    ASSERT_FALSE(img_id.empty());
    ASSERT_FALSE(clip_id.empty());
    const ElementPtr img = a.ce->get_element_by_id(img_id);
    img->clipped_bbox = Rect{40, 50, 60, 70};

    const QString path = out(QStringLiteral("image.png"));
    img->linked_clip_id.reset();
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(img_id)}, path, 72));
    const QImage box = load(path);
    EXPECT_EQ(count_bright(box), 60 * 60); // the full box, clipped_bbox plays no part
    EXPECT_EQ(QColor(box.pixel(22, 32)).red(), 255);

    img->linked_clip_id = clip_id;
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(img_id)}, path, 72));
    const QImage tri = load(path);
    EXPECT_EQ(QColor(tri.pixel(22, 32)).red(), 0);   // box corner outside the triangle
    EXPECT_EQ(QColor(tri.pixel(50, 80)).red(), 255); // inside
    EXPECT_NEAR(count_bright(tri), 60 * 60 / 2, 60);

    img->linked_clip_id = std::string("elem_missing");
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(img_id)}, path, 72));
    EXPECT_EQ(count_bright(load(path)), 60 * 60);
}

TEST(InkMask, KeepsThePaintOnTransparency)
{
    const Analysed a = analyse_pdf(art_pdf());
    const QString path = out(QStringLiteral("red.png"));
    ASSERT_TRUE(export_color_mask(*a.ce, "Fill (1.00,0.00,0.00)", path, 72));
    const QImage red = load(path).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(red.size(), QSize(200, 100));
    EXPECT_EQ(red.pixelColor(40, 60), QColor(255, 0, 0, 255));
    EXPECT_EQ(red.pixelColor(10, 10).alpha(), 0);
    EXPECT_EQ(red.pixelColor(140, 50).alpha(), 0);

    // The stroke in its own colour and width (5), with butt caps: the device reports
    // caps as a sequence, which reads as cap 0.
    const auto blue_key = a.ce->get_element_by_id(
                                  id_of(*a.ce, [](const ElementRecord &e) { return e.paint_type == "stroke"; }))
                              ->color_key;
    ASSERT_TRUE(export_color_mask(*a.ce, blue_key, path, 72));
    const QImage blue = load(path).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(blue.pixelColor(140, 48), QColor(0, 0, 255, 255));
    EXPECT_EQ(blue.pixelColor(140, 51), QColor(0, 0, 255, 255));
    EXPECT_EQ(blue.pixelColor(140, 54).alpha(), 0);
    EXPECT_EQ(blue.pixelColor(182, 50).alpha(), 0);

    const QString missing = out(QStringLiteral("missing.png"));
    EXPECT_FALSE(export_color_mask(*a.ce, "Fill (0.50,0.50,0.50)", missing, 72));
    EXPECT_FALSE(QFile::exists(missing));

    std::vector<std::string> lines;
    set_log_sink([&](const std::string &l) { lines.push_back(l); });
    EXPECT_FALSE(
        export_color_mask(*a.ce, "Fill (1.00,0.00,0.00)", QStringLiteral("/nonexistent/dir/x.png"), 72));
    set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Error saving color mask: ", 0), 0u) << lines[0];
}

TEST(InkMask, InvisibleDashedAndEvenOddPaths)
{
    PdfBuilder b;
    PdfPageSpec page;
    // A clip-only path, a dashed line, and a ring filled even-odd (hole in the middle).
    page.content = "q 0 0 50 50 re W n Q\n"
                   "0 1 0 RG 4 w [6 4] 0 d 10 90 m 190 90 l S\n"
                   "1 0 1 rg 100 10 60 60 re 115 25 30 30 re f*\n"
                   "0 1 1 RG 4 w [] 0 d 10 50 m 90 50 l S\n";
    b.add_page(page);
    const Analysed a = analyse_pdf(b.bytes());
    const QString path = out(QStringLiteral("ink.png"));
    ASSERT_TRUE(export_color_mask(*a.ce, "Clipping Path / Invisible", path, 72));
    const QImage invisible = load(path).convertToFormat(QImage::Format_RGBA8888);
    int opaque = 0;
    for (int y = 0; y < invisible.height(); ++y)
        for (int x = 0; x < invisible.width(); ++x)
            opaque += invisible.pixelColor(x, y).alpha() != 0;
    EXPECT_EQ(opaque, 0);

    ASSERT_TRUE(export_color_mask(*a.ce, "Stroke (0.00,1.00,0.00)", path, 72));
    const QImage dashed = load(path).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(dashed.pixelColor(13, 10).alpha(), 255); // first dash 10..16
    EXPECT_EQ(dashed.pixelColor(18, 10).alpha(), 0);   // gap 16..20

    ASSERT_TRUE(export_color_mask(*a.ce, "Stroke (0.00,1.00,1.00)", path, 72));
    const QImage solid = load(path).convertToFormat(QImage::Format_RGBA8888);
    for (int x = 11; x < 89; ++x)
        ASSERT_EQ(solid.pixelColor(x, 50).alpha(), 255) << x;

    ASSERT_TRUE(export_color_mask(*a.ce, "Fill (1.00,0.00,1.00)", path, 72));
    const QImage ring = load(path).convertToFormat(QImage::Format_RGBA8888);
    EXPECT_EQ(ring.pixelColor(105, 60).alpha(), 255);
    EXPECT_EQ(ring.pixelColor(130, 60).alpha(), 0); // the even-odd hole
    const QString batch = out(QStringLiteral("ring.png"));
    const std::string ring_id = id_of(*a.ce, [](const ElementRecord &e) {
        return e.color_key == "Fill (1.00,0.00,1.00)";
    });
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(ring_id)}, batch, 72));
    EXPECT_EQ(QColor(load(batch).pixel(130, 60)).red(), 0);
    EXPECT_EQ(QColor(load(batch).pixel(105, 60)).red(), 255);
}

namespace {

// Renders members into files the way the sites do, and reads them back.
class FileSource : public MemberMaskSource
{
public:
    explicit FileSource(const ColorExtractor &ce) : _ce(ce) {}
    QImage element_batch(const QStringList &ids) override
    {
        const QString p = out(QStringLiteral("batch_member.png"));
        return export_elements_batch_mask(_ce, ids, p, 72) ? load(p) : QImage();
    }
    QImage ink(const QString &key) override
    {
        const QString p = out(QStringLiteral("ink_member.png"));
        return export_color_mask(_ce, key.toStdString(), p, 72) ? load(p) : QImage();
    }
    QImage layer(const Json &) override { return {}; }

private:
    const ColorExtractor &_ce;
};

} // namespace

TEST(InkMask, BlackInkAndTextGiveFullCoverageGroupMasks)
{
    const Analysed a = analyse_pdf(art_pdf());
    FileSource src(*a.ce);
    GroupMaskSite site;
    site.canvas = QSize(200, 100);
    const Json black = Json::array({Json{{"id", "Fill (0.00,0.00,0.00)"}, {"name", "k"}, {"type", "Color"}}});
    const QImage k = compose_group_mask(black, site, src);
    EXPECT_EQ(k.constScanLine(15)[160], 255);
    EXPECT_EQ(k.constScanLine(60)[40], 0);

    const std::string text_key = a.ce->get_element_by_id(
                                         id_of(*a.ce, [](const ElementRecord &e) { return e.type == "text"; }))
                                     ->color_key;
    const Json text = Json::array({Json{{"id", text_key}, {"name", "t"}, {"type", "Color"}}});
    const QImage t = compose_group_mask(text, site, src);
    int full = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            full += t.constScanLine(y)[x] == 255;
    EXPECT_GT(full, 40);
}

TEST(BaseTexture, RotatedPageMasksLineUpWithTheBase)
{
    const Analysed a = analyse_pdf(art_pdf(90));
    const PageBox box = a.doc->page_rect(0);
    ASSERT_EQ(box.width(), 100.0);
    ASSERT_EQ(box.height(), 200.0);
    const int res = 400;
    const PageSize page{box.width(), box.height()};
    const int dpi = export_mask_dpi(res, page, std::nullopt);
    ASSERT_EQ(dpi, export_base_dpi(res, page, std::nullopt));

    const QString base_path = out(QStringLiteral("base.png"));
    EXPECT_EQ(export_base_texture(*a.doc, std::nullopt, res, base_path), base_path);
    const QImage base = load(base_path).convertToFormat(QImage::Format_RGBA8888);
    const std::string square = id_of(*a.ce, [](const ElementRecord &e) {
        return e.color_key == "Fill (1.00,0.00,0.00)";
    });
    const QString mask_path = out(QStringLiteral("rot_mask.png"));
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(square)}, mask_path, dpi));
    const QImage mask = load(mask_path);
    ASSERT_EQ(mask.size(), base.size());
    // No second swap: the canvas, the mask and the base agree.
    EXPECT_EQ(page_canvas_size(page, dpi), QSize(200, 400));
    EXPECT_EQ(mask.size(), page_canvas_size(page, dpi));
    int lit = 0;
    int mismatched = 0;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x) {
            const int m = QColor(mask.pixel(x, y)).red();
            const QColor c = base.pixelColor(x, y);
            const bool red = c.red() > 200 && c.green() < 60;
            if (m == 255 || m == 0) {
                lit += m == 255;
                mismatched += (m == 255) != red;
            }
        }
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(mismatched, 0);
}

TEST(ElementBatchMask, TextAlongItsLine)
{
    // Text turned a quarter turn: the mask covers it where the page shows it.
    PdfBuilder b;
    const int font = b.add_font("Helvetica");
    PdfPageSpec page;
    page.content = "BT /F1 24 Tf 0 0 0 rg 0 1 -1 0 60 10 Tm (Zen) Tj ET\n";
    page.fonts = {{"F1", font}};
    b.add_page(page);
    const Analysed a = analyse_pdf(b.bytes());
    const std::string text = id_of(*a.ce, [](const ElementRecord &e) { return e.type == "text"; });
    ASSERT_FALSE(text.empty());
    const QString path = out(QStringLiteral("turned.png"));
    ASSERT_TRUE(export_elements_batch_mask(*a.ce, {QString::fromStdString(text)}, path, 72));
    const QImage mask = load(path);
    const QImage shown = render_page(*a.doc, 72, false);
    int lit = 0;
    int dark_under = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            if (QColor(mask.pixel(x, y)).red() < 200)
                continue;
            ++lit;
            dark_under += QColor(shown.pixel(x, y)).red() < 128;
        }
    EXPECT_GT(lit, 60);
    EXPECT_GT(dark_under, lit * 8 / 10);
}

TEST(InkMask, RendersAlikeFromTwoThreads)
{
    const Analysed a = analyse_pdf(art_pdf());
    const QImage reference = render_color_mask(*a.ce, "Fill (1.00,0.00,0.00)", 100);
    ASSERT_FALSE(reference.isNull());
    std::atomic<int> mismatches{0};
    auto worker = [&] {
        for (int i = 0; i < 10; ++i) {
            if (render_color_mask(*a.ce, "Fill (1.00,0.00,0.00)", 100) != reference)
                ++mismatches;
            if (render_elements_batch_mask(*a.ce, {QStringLiteral("elem_0")}, 100).isNull())
                ++mismatches;
        }
    };
    std::thread t1(worker);
    std::thread t2(worker);
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(render_color_mask(*a.ce, "no such ink", 100).isNull());
    EXPECT_TRUE(render_elements_batch_mask(*a.ce, {}, 100).isNull());
}
