#include "core/masks/group_mask.h"

#include "core/mask_shapes/mask_shape.h"
#include "core/util/error.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <map>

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
