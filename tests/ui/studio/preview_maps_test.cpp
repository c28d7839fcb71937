// Preview map composition on small images.

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/util/text.h"
#include "support/test_support.h"
#include "ui/studio/preview_maps.h"
#include "ui/studio/studio_layer_model.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace zentile::test {
namespace {

// Names from one text, separated by blanks.
QStringList names(const char *blank_separated)
{
    return QString::fromUtf8(blank_separated).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

constexpr int S = 16;

// The running test's output folder, emptied once per test.
QString out_dir()
{
    static std::string made_for;
    static QString dir;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "." + info->name();
    if (name != made_for) {
        made_for = name;
        dir = test_output_dir();
    }
    return dir;
}

QString write_image(const QImage &img, const QString &name)
{
    const QString path = out_dir() + QLatin1Char('/') + name;
    write_png_file(img, path);
    return path;
}

QString write_image(const QImage &img, const char *name)
{
    return write_image(img, QString::fromUtf8(name));
}

QImage solid(QColor c, int alpha = 255)
{
    return new_raster(QSize(S, S), QImage::Format_RGBA8888,
                      RasterFill{{uchar(c.red()), uchar(c.green()), uchar(c.blue()), uchar(alpha)}});
}

// White on the left `white_cols` columns, black elsewhere.
QImage mask_left(int white_cols)
{
    QImage m = new_raster(QSize(S, S), QImage::Format_Grayscale8);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < white_cols; ++x)
            m.scanLine(y)[x] = 255;
    return m;
}

int grey_at(const QImage &img, int x, int y)
{
    return img.constScanLine(y)[x];
}

// Base: black, metallic 0, roughness 0.2, reflection 0.5, coating 0; artwork solid red.
struct Stack
{
    StudioLayerModel model;
    Stack()
    {
        model.set_entry(kBaseLayerId, Json{{"mask_path", u8(write_image(solid(Qt::red), "art.png"))},
                                           {"enabled", true},
                                           {"diffuse", {0, 0, 0}}});
        model.set_layers_order({kBaseLayerId});
    }
    void add(const QString &key, const QImage &mask, Json values)
    {
        values["mask_path"] = u8(write_image(mask, key + QStringLiteral("_mask.png")));
        model.set_entry(key, values);
        QStringList order = model.layers_order();
        order.insert(order.size() - 1, key);
        model.set_layers_order(order);
    }
};

std::string u8s(const QString &s)
{
    return s.toStdString();
}

TEST(PreviewMaps, BaseValuesFillEveryMap)
{
    StudioLayerModel empty;
    const PreviewMaps m = compose_preview_maps(empty, QString(), S);
    EXPECT_EQ(m.albedo.size(), QSize(S, S));
    EXPECT_EQ(m.albedo.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(m.albedo.pixelColor(3, 3), QColor(128, 128, 128, 255));
    EXPECT_EQ(grey_at(m.metallic, 0, 0), 0);
    EXPECT_EQ(grey_at(m.roughness, 0, 0), 51);
    EXPECT_EQ(grey_at(m.reflection, 0, 0), 127);
    EXPECT_EQ(grey_at(m.coating, 0, 0), 0);
    EXPECT_EQ(m.emission.format(), QImage::Format_RGB888);
    EXPECT_EQ(m.emission.pixelColor(0, 0), QColor(0, 0, 0));
}

TEST(PreviewMaps, HalfOpacityHalfBlendsArtworkAndValues)
{
    struct Case
    {
        const char *name;
        double opacity;
        int mask; // int(255 x opacity)
    };
    for (const Case c : {Case{"full", 1.0, 255}, Case{"half", 0.5, 127}}) {
        SCOPED_TRACE(c.name);
        Stack s;
        s.add(QStringLiteral("Gold"), mask_left(S),
              Json{{"enabled", true},
                   {"metallic", 1.0},
                   {"roughness", 0.8},
                   {"reflection", 1.0},
                   {"coating", 1.0},
                   {"opacity", c.opacity}});
        const PreviewMaps m = compose_preview_maps(s.model, QString(), S);
        const int k = c.mask;
        auto blend = [k](int flat, int below) { return (flat * k + below * (255 - k) + 127) / 255; };
        EXPECT_EQ(grey_at(m.metallic, 5, 5), blend(255, 0));
        EXPECT_EQ(grey_at(m.roughness, 5, 5), blend(204, 51));
        EXPECT_EQ(grey_at(m.reflection, 5, 5), blend(255, 127));
        EXPECT_EQ(grey_at(m.coating, 5, 5), blend(255, 0));
        // red artwork over the black base at alpha k
        EXPECT_NEAR(m.albedo.pixelColor(5, 5).red(), 255.0 * k / 255.0, 1.0);
        EXPECT_EQ(m.albedo.pixelColor(5, 5).green(), 0);
        EXPECT_EQ(m.albedo.pixelColor(5, 5).alpha(), 255);
    }
}

TEST(PreviewMaps, DisabledOrMasklessLayerContributesNothing)
{
    Stack plain;
    const PreviewMaps base = compose_preview_maps(plain.model, QString(), S);

    struct Case
    {
        const char *name;
        bool enabled;
        bool drop_file;
    };
    for (const Case c : {Case{"disabled", false, false}, Case{"missing mask file", true, true}}) {
        SCOPED_TRACE(c.name);
        Stack s;
        s.add(QStringLiteral("Gold"), mask_left(S), Json{{"enabled", c.enabled}, {"metallic", 1.0}});
        if (c.drop_file)
            (*s.model.entry(QStringLiteral("Gold")))["mask_path"] = u8s(out_dir() +
                                                                        QStringLiteral("/none.png"));
        const PreviewMaps m = compose_preview_maps(s.model, QString(), S);
        EXPECT_EQ(m.albedo, base.albedo);
        EXPECT_EQ(m.metallic, base.metallic);
        EXPECT_EQ(m.roughness, base.roughness);
        EXPECT_EQ(m.emission, base.emission);
    }
}

TEST(PreviewMaps, HigherRowLandsOnTopWhereLayersOverlap)
{
    Stack s;
    // A covers columns 0..9, B columns 0..5: they overlap on 0..5.
    s.add(QStringLiteral("A"), mask_left(10), Json{{"metallic", 1.0}});
    s.add(QStringLiteral("B"), mask_left(6), Json{{"metallic", 0.4}});
    ASSERT_EQ(s.model.layers_order(), names("A B __base__"));
    const PreviewMaps a_top = compose_preview_maps(s.model, QString(), S);
    EXPECT_EQ(grey_at(a_top.metallic, 2, 2), 255);
    EXPECT_EQ(grey_at(a_top.metallic, 8, 2), 255);
    EXPECT_EQ(grey_at(a_top.metallic, 12, 2), 0);

    ASSERT_TRUE(s.model.move_up(QStringLiteral("B")));
    const PreviewMaps b_top = compose_preview_maps(s.model, QString(), S);
    EXPECT_EQ(grey_at(b_top.metallic, 2, 2), 102);
    for (int x = 6; x < S; ++x)
        EXPECT_EQ(grey_at(b_top.metallic, x, 2), grey_at(a_top.metallic, x, 2)) << x;
}

TEST(PreviewMaps, EmissionBlendsTheLayerColourThroughItsMask)
{
    Stack s;
    (*s.model.entry(kBaseLayerId))["emission"] = {10, 20, 30};
    s.add(QStringLiteral("Glow"), mask_left(8), Json{{"emission", {0, 255, 0}}, {"opacity", 1.0}});
    s.add(QStringLiteral("Plain"), mask_left(16), Json{{"opacity", 0.0}});
    const PreviewMaps m = compose_preview_maps(s.model, QString(), S);
    EXPECT_EQ(m.emission.pixelColor(3, 3), QColor(0, 255, 0));
    EXPECT_EQ(m.emission.pixelColor(12, 3), QColor(10, 20, 30));

    // Without an emission key a layer blends towards black.
    Stack t;
    (*t.model.entry(kBaseLayerId))["emission"] = {10, 20, 30};
    t.add(QStringLiteral("Dark"), mask_left(16), Json::object());
    EXPECT_EQ(compose_preview_maps(t.model, QString(), S).emission.pixelColor(12, 3), QColor(0, 0, 0));
}

TEST(PreviewMaps, ArtworkFallsBackToTheBaseTextureThenToWhite)
{
    const QString texture = write_image(solid(Qt::blue), "texture.png");
    Stack s;
    (*s.model.entry(kBaseLayerId))["mask_path"] = nullptr;
    s.add(QStringLiteral("Gold"), mask_left(S), Json::object());
    EXPECT_EQ(compose_preview_maps(s.model, texture, S).albedo.pixelColor(4, 4), QColor(0, 0, 255));
    EXPECT_EQ(compose_preview_maps(s.model, QString(), S).albedo.pixelColor(4, 4), QColor(255, 255, 255));
}

TEST(PreviewMaps, FlipMirrorsAllSixAndFilesHaveTheSize)
{
    Stack s;
    s.add(QStringLiteral("Gold"), mask_left(4), Json{{"metallic", 1.0}, {"emission", {0, 0, 255}}});
    const PreviewMaps plain = compose_preview_maps(s.model, QString(), S);
    const PreviewMaps flipped = compose_preview_maps(s.model, QString(), S, true);
    EXPECT_EQ(flipped.metallic, flip_horizontal(plain.metallic));
    EXPECT_EQ(flipped.albedo, flip_horizontal(plain.albedo));
    EXPECT_EQ(flipped.emission, flip_horizontal(plain.emission));
    EXPECT_EQ(grey_at(flipped.metallic, S - 1, 0), 255);

    const PreviewMapPaths p = write_preview_maps(plain, out_dir(), S);
    EXPECT_TRUE(p.albedo.endsWith(QStringLiteral("/albedo_16.png")));
    EXPECT_TRUE(p.emission.endsWith(QStringLiteral("/emission_16.png")));
    for (const QString &f : {p.albedo, p.metallic, p.roughness, p.reflection, p.coating, p.emission})
        EXPECT_EQ(read_image_file(f).size(), QSize(S, S)) << f.toStdString();
    EXPECT_TRUE(read_image_file(p.albedo).hasAlphaChannel());
    EXPECT_EQ(read_image_file(p.metallic).format(), QImage::Format_Grayscale8);
}

} // namespace
} // namespace zentile::test
