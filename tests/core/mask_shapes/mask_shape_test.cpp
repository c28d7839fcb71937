#include "core/mask_shapes/mask_shape.h"

#include "core/raster/image_ops.h"
#include "core/util/error.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace zentile;

namespace {

std::vector<std::string> keys_of(const Json &j)
{
    std::vector<std::string> k;
    for (auto it = j.begin(); it != j.end(); ++it)
        k.push_back(it.key());
    return k;
}

// Fills the mask path white on black, as the compositing sites do.
QImage fill_mask(const MaskShape &s, int w, int h)
{
    QImage img(w, h, QImage::Format_RGBA8888);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(s.get_mask_path(w, h));
    p.end();
    return to_grey(img);
}

uchar at(const QImage &img, int x, int y)
{
    return img.constScanLine(y)[x];
}

} // namespace

TEST(MaskShape, RecordsRoundTripWithTheirKeyOrder)
{
    RectShape rect(0.8, 0.6, 0.2, 0.1);
    rect.fading = 0.25;
    EllipseShape ellipse(0.5, 0.4, 0.1, 0.2);
    ellipse.blend_mode = QStringLiteral("subtract");
    PolygonShape poly({{0.1, 0.1}, {0.5, 0.1}, {0.3, 0.4}});
    poly.close();

    struct Case
    {
        const MaskShape *shape;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {&rect, {"type", "x0", "y0", "x1", "y1", "fading", "blend_mode"}},
        {&ellipse, {"type", "cx", "cy", "rx", "ry", "fading", "blend_mode"}},
        {&poly, {"type", "points", "closed", "fading", "blend_mode"}},
    };
    for (const Case &c : cases) {
        const Json rec = c.shape->to_dict();
        SCOPED_TRACE(rec.dump());
        EXPECT_EQ(keys_of(rec), c.keys);
        const auto back = MaskShape::from_dict(rec);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->to_dict(), rec);
        EXPECT_FALSE(back->selected);
    }
    EXPECT_EQ(rect.to_dict()["x0"], 0.2);
    EXPECT_EQ(rect.to_dict()["y1"], 0.6);
    EXPECT_EQ(poly.to_dict()["points"], Json::parse("[[0.1,0.1],[0.5,0.1],[0.3,0.4]]"));
}

TEST(MaskShape, FromDictDefaultsColoursAndUnknownTypes)
{
    const auto poly = MaskShape::from_dict(
        Json::parse(R"({"type": "polygon", "points": [[0.1, 0.1], [0.5, 0.1], [0.3, 0.4]]})"));
    ASSERT_TRUE(poly);
    const auto *p = dynamic_cast<const PolygonShape *>(poly.get());
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->closed);
    EXPECT_EQ(p->fading, 0.0);
    EXPECT_EQ(p->blend_mode, QStringLiteral("add"));
    EXPECT_EQ(p->color, QColor(180, 0, 255, 180));
    EXPECT_EQ(p->fill_color, QColor(180, 0, 255, 40));

    const auto red = MaskShape::from_dict(Json::parse(
        R"({"type": "polygon", "points": [[0.1, 0.1], [0.5, 0.1], [0.3, 0.4]], "blend_mode": "subtract"})"));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->color, QColor(255, 50, 50, 180));
    EXPECT_EQ(red->fill_color, QColor(255, 50, 50, 40));

    const auto empty = MaskShape::from_dict(Json::parse(R"({"type": "polygon"})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(dynamic_cast<const PolygonShape &>(*empty).points.empty());

    // The record keeps its own copy of the points.
    PolygonShape live({{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}});
    const Json rec = live.to_dict();
    live.move(0.5, 0.5);
    EXPECT_EQ(rec["points"][0], Json::parse("[0.0, 0.0]"));

    for (const char *text : {R"({"type": "star"})", R"({"x0": 1})", R"({"type": 3})", R"([1, 2])", "null"})
        EXPECT_FALSE(MaskShape::from_dict(Json::parse(text))) << text;

    for (const char *text : {R"({"type": "rect", "x0": 0, "y0": 0, "x1": 1})",
                             R"({"type": "ellipse", "cx": 0.5, "cy": 0.5, "rx": "wide", "ry": 0.1})",
                             R"({"type": "polygon", "points": [[0.1], [0.2, 0.3]]})",
                             R"({"type": "rect", "x0": 0, "y0": 0, "x1": 1, "y1": 1, "fading": "soft"})"})
        EXPECT_THROW((void)MaskShape::from_dict(Json::parse(text)), Error) << text;
}

TEST(MaskShape, HitTests)
{
    RectShape rect(0.2, 0.2, 0.4, 0.4);
    EXPECT_TRUE(rect.contains(0.4, 0.3));
    EXPECT_FALSE(rect.contains(0.41, 0.3));
    EllipseShape flat(0.5, 0.5, 0.0, 0.2);
    EXPECT_FALSE(flat.contains(0.5, 0.5));
    EllipseShape round(0.5, 0.5, 0.2, 0.1);
    EXPECT_TRUE(round.contains(0.69, 0.5));
    EXPECT_FALSE(round.contains(0.6, 0.59));

    PolygonShape poly({{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}});
    EXPECT_FALSE(poly.contains(0.2, 0.2)); // open
    const QImage open_mask = fill_mask(poly, 100, 100);
    EXPECT_EQ(at(open_mask, 20, 20), 255); // its outline is still the closed polygon
    EXPECT_EQ(at(open_mask, 80, 80), 0);
    poly.close();
    EXPECT_TRUE(poly.contains(0.2, 0.2));
    EXPECT_FALSE(poly.contains(0.6, 0.6));

    PolygonShape two({{0.0, 0.0}, {1.0, 1.0}});
    two.close();
    EXPECT_FALSE(two.closed);
    EXPECT_TRUE(two.get_mask_path(10, 10).isEmpty());
    EXPECT_EQ(PolygonShape().get_bounds(), (std::array<double, 4>{0, 0, 0, 0}));

    PolygonShape near({{0.5, 0.5}});
    EXPECT_TRUE(near.is_near_first(0.514, 0.486));
    EXPECT_FALSE(near.is_near_first(0.516, 0.5));
    EXPECT_FALSE(near.is_near_first(0.5, 0.484));
    EXPECT_FALSE(PolygonShape().is_near_first(0.0, 0.0));
}

TEST(MaskShape, HandleHitsAtTenPixels)
{
    const QRectF view(0.0, 0.0, 1024.0, 1024.0);
    RectShape rect(256.0 / 1024, 256.0 / 1024, 512.0 / 1024, 512.0 / 1024);
    EXPECT_EQ(rect.hit_handle(266.0 / 1024, 246.0 / 1024, view), QStringLiteral("tl"));
    EXPECT_EQ(rect.hit_handle(267.0 / 1024, 256.0 / 1024, view), std::nullopt);
    EXPECT_EQ(rect.hit_handle(502.0 / 1024, 522.0 / 1024, view), QStringLiteral("br"));
    // Two handles within reach: the earlier in list order wins.
    RectShape thin(256.0 / 1024, 256.0 / 1024, 264.0 / 1024, 264.0 / 1024);
    EXPECT_EQ(thin.hit_handle(260.0 / 1024, 260.0 / 1024, view), QStringLiteral("tl"));
    // final_rect's offset and size take part.
    const QRectF shifted(100.0, 50.0, 2048.0, 1024.0);
    EllipseShape e(0.5, 0.5, 0.25, 0.25);
    EXPECT_EQ(e.hit_handle(0.5 + 10.0 / 2048, 0.25 - 10.0 / 1024, shifted), QStringLiteral("top"));
    EXPECT_EQ(e.hit_handle(0.5 + 11.0 / 2048, 0.25, shifted), std::nullopt);
    PolygonShape poly({{0.1, 0.1}, {0.9, 0.9}});
    EXPECT_EQ(poly.hit_handle(0.9, 0.9, view), QStringLiteral("pt_1"));
}

TEST(MaskShape, Resizing)
{
    RectShape r(0.0, 0.0, 0.4, 0.2);
    r.resize_handle(QStringLiteral("br"), 0.6, 0.9, true);
    EXPECT_DOUBLE_EQ(r.x1, 0.6);
    EXPECT_NEAR(r.y1, 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(r.x0, 0.0);

    RectShape past(0.2, 0.2, 0.4, 0.4);
    past.resize_handle(QStringLiteral("br"), 0.1, 0.5);
    EXPECT_DOUBLE_EQ(past.x1, 0.1);
    EXPECT_FALSE(past.contains(0.15, 0.3));
    EXPECT_FALSE(past.get_mask_path(100, 100).isEmpty());
    const auto reordered = MaskShape::from_dict(past.to_dict());
    EXPECT_TRUE(reordered->contains(0.15, 0.3));

    RectShape tl(0.2, 0.2, 0.4, 0.4);
    tl.resize_handle(QStringLiteral("tl"), 0.1, 0.15);
    EXPECT_EQ(tl.get_bounds(), (std::array<double, 4>{0.1, 0.15, 0.4, 0.4}));

    EllipseShape e(0.5, 0.5, 0.1, 0.1);
    e.resize_handle(QStringLiteral("right"), 0.7, 0.55, true);
    EXPECT_NEAR(e.rx, 0.2, 1e-12);
    EXPECT_NEAR(e.ry, 0.2, 1e-12);
    e.resize_handle(QStringLiteral("bottom"), 0.9, 0.6);
    EXPECT_NEAR(e.rx, 0.2, 1e-12);
    EXPECT_NEAR(e.ry, 0.1, 1e-12);

    PolygonShape poly({{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}});
    poly.resize_handle(QStringLiteral("pt_2"), 0.7, 0.8);
    EXPECT_EQ(poly.points[2], std::make_pair(0.7, 0.8));
    poly.resize_handle(QStringLiteral("pt_9"), 0.0, 0.0);
    poly.resize_handle(QStringLiteral("pt_x"), 0.0, 0.0);
    EXPECT_EQ(poly.points.size(), 4u);
    PolygonShape square({{0.2, 0.2}, {0.6, 0.2}, {0.6, 0.6}, {0.2, 0.6}});
    square.resize_handle(QStringLiteral("pt_2"), 0.8, 0.7, true); // centre 0.4, ref 0.2, scale 2
    EXPECT_NEAR(square.points[0].first, 0.0, 1e-12);
    EXPECT_NEAR(square.points[2].second, 0.8, 1e-12);
}

TEST(MaskShape, MaskPathsScaleToTheRaster)
{
    RectShape r(0.25, 0.5, 0.75, 1.0);
    EXPECT_EQ(r.get_mask_path(200, 100).boundingRect(), QRectF(50, 50, 100, 50));
    EllipseShape e(0.5, 0.5, 0.25, 0.1);
    EXPECT_EQ(e.get_mask_path(200, 100).boundingRect(), QRectF(50, 40, 100, 20));
    const QImage mask = fill_mask(e, 200, 100);
    EXPECT_EQ(at(mask, 100, 50), 255);
    EXPECT_EQ(at(mask, 100, 35), 0);
}

TEST(MaskShape, SofteningRadius)
{
    EXPECT_DOUBLE_EQ(shape_softness_radius(0.5, 2048, 1024), 25.6);
    EXPECT_DOUBLE_EQ(shape_softness_radius(1.0, 100, 400), 20.0);
    EXPECT_DOUBLE_EQ(shape_softness_radius(0.0, 100, 400), 0.0);
    EXPECT_DOUBLE_EQ(shape_softness_radius(-1.0, 100, 400), 0.0);
}

TEST(MaskShape, CanvasDrawingOnAnImage)
{
    QImage target(200, 200, QImage::Format_RGBA8888);
    target.fill(Qt::transparent);
    QPainter p(&target);
    const QRectF view(0, 0, 200, 200);
    RectShape hard(0.25, 0.25, 0.75, 0.75);
    EXPECT_FALSE(hard.draw_blurred_fill(p, view));
    RectShape soft = hard;
    soft.fading = 1.0;
    EXPECT_FALSE(soft.draw_blurred_fill(p, QRectF(0, 0, 0, 100)));
    EXPECT_TRUE(soft.draw_blurred_fill(p, view));
    p.end();
    // The blurred fill spreads past the edge at x = 50.
    EXPECT_GT(target.pixelColor(47, 100).alpha(), 0);
    EXPECT_GT(target.pixelColor(100, 100).alpha(), 0);
    EXPECT_EQ(target.pixelColor(5, 100).alpha(), 0);

    // Selected shapes draw their handles in the kind's colour.
    QImage sel(200, 200, QImage::Format_RGBA8888);
    sel.fill(Qt::transparent);
    QPainter q(&sel);
    hard.selected = true;
    hard.draw(q, view);
    PolygonShape open({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}});
    open.draw(q, view);
    q.end();
    EXPECT_EQ(sel.pixelColor(50, 50), QColor(0xFF, 0x66, 0x00)); // "tl" handle centre
    const QColor dot = sel.pixelColor(180, 181);                 // vertex dot in the (unselected) pen colour
    EXPECT_EQ(QColor(dot.red(), dot.green(), dot.blue()), QColor(180, 0, 255));
    EXPECT_EQ(sel.pixelColor(20, 10).green(), 255); // closing ring, radius 10
}
