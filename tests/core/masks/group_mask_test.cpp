#include "core/masks/group_mask.h"

#include "core/mask_shapes/mask_shape.h"
#include "core/util/error.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

using namespace zentile;

namespace {

uchar at(const QImage &img, int x, int y)
{
    return img.constScanLine(y)[x];
}

// Ink-like member: colour paint on transparency, covering the box.
QImage painted(QSize size, QRect box, QColor paint)
{
    QImage img = new_raster(size, QImage::Format_RGBA8888);
    QPainter p(&img);
    p.fillRect(box, paint);
    return img;
}

class FakeSource : public MemberMaskSource
{
public:
    QImage element_batch(const QStringList &ids) override
    {
        batches.push_back(ids);
        calls << QStringLiteral("batch");
        return batch;
    }
    QImage ink(const QString &key) override
    {
        calls << key;
        return inks.count(key) ? inks[key] : QImage();
    }
    QImage layer(const Json &id) override
    {
        calls << QStringLiteral("layer:") + QString::fromStdString(id.dump());
        return layer_image;
    }

    QImage batch;
    std::map<QString, QImage> inks;
    QImage layer_image;
    std::vector<QStringList> batches;
    QStringList calls;
};

Json entry(const char *type, Json id)
{
    return Json{{"id", id}, {"name", "n"}, {"type", type}};
}

Json shape_entry(const char *id, Json shape)
{
    Json e = entry("Shape", id);
    e["shape_data"] = shape;
    return e;
}

} // namespace

TEST(GroupMask, FitByAspectCentresTheMember)
{
    // A member twice as wide as the canvas's aspect fills the width, centred vertically.
    const QImage member = new_raster(QSize(200, 100), QImage::Format_Grayscale8, RasterFill::grey(255));
    const QImage fitted = fit_member_by_aspect(member, QSize(100, 100));
    ASSERT_EQ(fitted.size(), QSize(100, 100));
    EXPECT_EQ(at(fitted, 50, 24), 0);
    EXPECT_EQ(at(fitted, 50, 25), 255);
    EXPECT_EQ(at(fitted, 0, 50), 255);
    EXPECT_EQ(at(fitted, 50, 74), 255);
    EXPECT_EQ(at(fitted, 50, 75), 0);
    // A tall member fills the height, centred horizontally.
    const QImage tall = fit_member_by_aspect(new_raster(QSize(10, 40), QImage::Format_Grayscale8,
                                                        RasterFill::grey(255)),
                                             QSize(100, 100), MemberScaling::Smooth);
    EXPECT_EQ(at(tall, 36, 50), 0);
    EXPECT_EQ(at(tall, 37, 50), 255);
    EXPECT_EQ(at(tall, 61, 50), 255);
    EXPECT_EQ(at(tall, 62, 50), 0);
}

TEST(GroupMask, MembersWithAlphaEnterByCoverage)
{
    // Black ink and black text on transparency: full coverage, not the grey of black.
    GroupMaskCanvas canvas(QSize(40, 40));
    canvas.add(painted(QSize(40, 40), QRect(0, 0, 20, 40), Qt::black), MaskBlend::Lighten);
    EXPECT_EQ(at(canvas.image(), 10, 10), 255);
    EXPECT_EQ(at(canvas.image(), 30, 10), 0);
    // Without alpha the grey counts (element batches are white on black).
    QImage rgb = to_rgb(painted(QSize(40, 40), QRect(0, 0, 40, 40), QColor(128, 64, 200)));
    GroupMaskCanvas grey(QSize(40, 40));
    grey.add(rgb, MaskBlend::Lighten);
    EXPECT_EQ(at(grey.image(), 5, 5), 99);
}

TEST(GroupMask, SubtractShapeClearsOnlyWhatCameBefore)
{
    FakeSource src;
    const QSize size(100, 100);
    src.inks[QStringLiteral("Fill (1.00,0.00,0.00)")] = painted(size, QRect(0, 0, 100, 100), Qt::red);
    src.inks[QStringLiteral("Text (0.00,0.00,0.00)")] = painted(size, QRect(10, 10, 20, 20), Qt::black);
    const Json entries = Json::array({entry("Color", "Fill (1.00,0.00,0.00)"),
                                      shape_entry("s1", Json{{"type", "rect"},
                                                             {"x0", 0.0},
                                                             {"y0", 0.0},
                                                             {"x1", 0.5},
                                                             {"y1", 1.0},
                                                             {"fading", 0.0},
                                                             {"blend_mode", "subtract"}}),
                                      entry("Color", "Text (0.00,0.00,0.00)")});
    GroupMaskSite site;
    site.canvas = size;
    const QImage mask = compose_group_mask(entries, site, src);
    EXPECT_EQ(at(mask, 5, 50), 0);    // cleared by the shape
    EXPECT_EQ(at(mask, 20, 20), 255); // the later ink comes back on top
    EXPECT_EQ(at(mask, 80, 50), 255); // untouched half

    // The combined preview composes by kind: inks first, so the shape clears both.
    site.by_kind = true;
    const QImage preview = compose_group_mask(entries, site, src);
    EXPECT_EQ(at(preview, 20, 20), 0);
    EXPECT_EQ(at(preview, 80, 50), 255);
}

TEST(GroupMask, BatchFirstThenEntriesInOrder)
{
    FakeSource src;
    const QSize size(50, 50);
    src.batch = to_rgb(painted(size, QRect(0, 0, 10, 10), Qt::white));
    src.layer_image = painted(size, QRect(40, 40, 10, 10), Qt::blue);
    const Json entries = Json::array({entry("Color", "missing"), entry("Element", "elem_10"), entry("Layer", 3),
                                      entry("Element", "elem_2"), entry("Sub-Layer", "group_3"),
                                      entry("Bogus", "x"), shape_entry("s", Json{{"type", "star"}})});
    GroupMaskSite site;
    site.canvas = size;
    const QImage mask = compose_group_mask(entries, site, src);
    ASSERT_EQ(src.batches.size(), 1u);
    EXPECT_EQ(src.batches[0], (QStringList{QStringLiteral("elem_10"), QStringLiteral("elem_2")}));
    EXPECT_EQ(src.calls, (QStringList{QStringLiteral("batch"), QStringLiteral("missing"),
                                      QStringLiteral("layer:3"), QStringLiteral("layer:\"group_3\"")}));
    EXPECT_EQ(at(mask, 5, 5), 255);
    EXPECT_EQ(at(mask, 45, 45), 255);
    EXPECT_EQ(at(mask, 25, 25), 0);
}

TEST(GroupMask, ShapesAddFeatherOrStayOutByTheSite)
{
    FakeSource src;
    const QSize size(200, 100);
    const Json soft = shape_entry(
        "s", Json{{"type", "ellipse"}, {"cx", 0.5}, {"cy", 0.5}, {"rx", 0.2}, {"ry", 0.3}, {"fading", 1.0}});
    GroupMaskSite site;
    site.canvas = size;
    const QImage hard = compose_group_mask(Json::array({soft}), site, src);
    EXPECT_EQ(at(hard, 100, 50), 255);
    EXPECT_EQ(at(hard, 50, 50), 0);
    EXPECT_EQ(at(hard, 138, 50), 255);
    site.feather_shapes = true;
    const QImage feathered = compose_group_mask(Json::array({soft}), site, src);
    EXPECT_GT(at(feathered, 100, 50), 200);
    EXPECT_LT(at(feathered, 138, 50), 250);
    EXPECT_GT(at(feathered, 142, 50), 0);
    site.shapes = false;
    EXPECT_EQ(at(compose_group_mask(Json::array({soft}), site, src), 100, 50), 0);

    const Json broken = shape_entry("b", Json{{"type", "rect"}, {"x0", 0.1}, {"y0", 0.1}, {"x1", 0.2}});
    site.shapes = true;
    EXPECT_THROW((void)compose_group_mask(Json::array({broken}), site, src), Error);
}

TEST(GroupMask, ShapeMemberRaster)
{
    RectShape add(0.25, 0.25, 0.75, 0.75);
    const QImage a = shape_member_mask(add, QSize(40, 40), false);
    EXPECT_EQ(a.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(at(a, 20, 20), 255);
    EXPECT_EQ(at(a, 5, 5), 0);
    RectShape sub(0.25, 0.25, 0.75, 0.75);
    sub.blend_mode = QStringLiteral("subtract");
    const QImage s = shape_member_mask(sub, QSize(40, 40), false);
    EXPECT_EQ(at(s, 20, 20), 0);
    EXPECT_EQ(at(s, 5, 5), 255);
}

namespace {

// The shape raster as painted over the whole canvas, then read back as grey.
QImage whole_canvas_shape(const MaskShape &shape, QSize size)
{
    const bool subtract = shape.blend_mode == QStringLiteral("subtract");
    const int background = subtract ? 255 : 0;
    QImage img(size, QImage::Format_RGBA8888);
    img.fill(QColor(background, background, background));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(subtract ? Qt::black : Qt::white);
    p.drawPath(shape.get_mask_path(size.width(), size.height()));
    p.end();
    return to_grey(img);
}

} // namespace

TEST(GroupMask, ShapePartHoldsTheWholeCanvasPaint)
{
    std::vector<std::unique_ptr<MaskShape>> shapes;
    shapes.push_back(std::make_unique<RectShape>(0.1, 0.1, 0.4, 0.6));
    shapes.push_back(std::make_unique<RectShape>(0.123456, 0.0371, 0.98765, 0.5511));
    shapes.push_back(std::make_unique<RectShape>(-0.2, -0.3, 0.31, 1.4)); // off the canvas
    shapes.push_back(std::make_unique<RectShape>(0.0, 0.0, 1.0, 1.0));
    shapes.push_back(std::make_unique<RectShape>(0.5001, 0.5001, 0.5002, 0.5003)); // under a pixel
    shapes.push_back(std::make_unique<RectShape>(1.2, 0.2, 1.5, 0.4));             // beside it
    shapes.push_back(std::make_unique<EllipseShape>(0.5, 0.5, 0.2, 0.3));
    shapes.push_back(std::make_unique<EllipseShape>(0.93, 0.07, 0.31, 0.173));
    shapes.push_back(std::make_unique<PolygonShape>(
        std::vector<std::pair<double, double>>{{0.1, 0.1}, {0.9, 0.2}, {0.3, 0.8}}));
    shapes.push_back(std::make_unique<PolygonShape>(
        std::vector<std::pair<double, double>>{{0.5, 0.02},
                                               {0.61, 0.4},
                                               {0.98, 0.41},
                                               {0.67, 0.6},
                                               {0.8, 0.97},
                                               {0.5, 0.72},
                                               {0.2, 0.97},
                                               {0.33, 0.6},
                                               {0.02, 0.41},
                                               {0.39, 0.4}}));
    shapes.push_back(std::make_unique<PolygonShape>(
        std::vector<std::pair<double, double>>{{0.2, 0.2}, {0.8, 0.8}, {0.8, 0.2}, {0.2, 0.8}})); // crossing
    shapes.push_back(std::make_unique<PolygonShape>(
        std::vector<std::pair<double, double>>{{-0.5, 0.5}, {0.7, -0.2}, {1.6, 1.3}}));
    shapes.push_back(
        std::make_unique<PolygonShape>(std::vector<std::pair<double, double>>{{0.1, 0.1}, {0.2, 0.2}}));
    // random polygons
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24) * 1.2 - 0.1;
    };
    for (int k = 0; k < 12; ++k) {
        std::vector<std::pair<double, double>> pts;
        for (int i = 0; i < 3 + k; ++i)
            pts.emplace_back(next(), next());
        shapes.push_back(std::make_unique<PolygonShape>(pts));
    }
    int checked = 0;
    for (const QSize size : {QSize(40, 40), QSize(777, 333), QSize(2041, 1020), QSize(1, 7)}) {
        for (const auto &shape : shapes) {
            for (const char *mode : {"add", "subtract"}) {
                shape->blend_mode = QString::fromLatin1(mode);
                const QImage expected = whole_canvas_shape(*shape, size);
                const QImage whole = shape_member_mask(*shape, size, false);
                ASSERT_EQ(whole.format(), QImage::Format_Grayscale8);
                ASSERT_EQ(whole.size(), size);
                const PlacedImage part = shape_member_part(*shape, size);
                ASSERT_EQ(part.frame, size);
                const uchar background = mode == std::string("subtract") ? 255 : 0;
                // the part over the background is the whole paint
                QImage rebuilt = new_raster(size, QImage::Format_Grayscale8, RasterFill::grey(background));
                if (!part.image.isNull()) {
                    ASSERT_EQ(part.image.format(), QImage::Format_Grayscale8);
                    ASSERT_TRUE(QRect(QPoint(0, 0), size).contains(QRect(part.at, part.image.size())));
                    paste(rebuilt, part.image, part.at);
                }
                const std::string what = "shape " + std::to_string(&shape - &shapes[0]) + " " + mode + " on " +
                                         std::to_string(size.width()) + "x" + std::to_string(size.height());
                EXPECT_TRUE(whole == expected) << what;
                EXPECT_TRUE(rebuilt == expected) << what;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(GroupMask, ShapesFromTheirBoxesComposeTheSameMask)
{
    // A source that keeps no shape rasters gets the same mask as one that does.
    class NoShapeFiles : public FakeSource
    {
    public:
        [[nodiscard]] bool wants_shape_rasters() const override { return false; }
    };
    class ShapeFiles : public FakeSource
    {
    public:
        void shape_rendered(const Json &, const QImage &raster) override { rasters.push_back(raster); }
        std::vector<QImage> rasters;
    };
    const QSize size(301, 157);
    const QImage ink = painted(size, QRect(20, 10, 200, 120), QColor(10, 200, 30));
    const Json entries = Json::array(
        {entry("Color", "Fill_a"),
         shape_entry("s1", Json{{"type", "rect"}, {"x0", 0.1}, {"y0", 0.15}, {"x1", 0.43}, {"y1", 0.61}}),
         shape_entry("s2", Json{{"type", "ellipse"},
                                {"cx", 0.4},
                                {"cy", 0.4},
                                {"rx", 0.21},
                                {"ry", 0.3},
                                {"blend_mode", "subtract"}}),
         shape_entry("s3", Json{{"type", "polygon"},
                                {"points", Json::array({Json::array({0.7, 0.1}), Json::array({1.2, 0.5}),
                                                        Json::array({0.6, 0.9})})}})});
    for (const bool site_subtracts : {true, false}) {
        SCOPED_TRACE(site_subtracts ? "subtract multiplies" : "subtract lightens");
        GroupMaskSite site;
        site.canvas = size;
        site.subtract = site_subtracts;
        NoShapeFiles boxes;
        boxes.inks[QStringLiteral("Fill_a")] = ink;
        ShapeFiles whole;
        whole.inks[QStringLiteral("Fill_a")] = ink;
        const QImage a = compose_group_mask(entries, site, boxes);
        const QImage b = compose_group_mask(entries, site, whole);
        EXPECT_EQ(whole.rasters.size(), 3u);
        ASSERT_EQ(a.size(), size);
        EXPECT_TRUE(a == b);
        // the subtract shape cut the ink where it lay, or lightened everything around it
        EXPECT_EQ(at(a, 30, 140), site_subtracts ? 0 : 255);
        EXPECT_EQ(at(a, 120, 60), site_subtracts ? 0 : 255);
        EXPECT_EQ(at(a, 200, 20), 255);
    }
}
