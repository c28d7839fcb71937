#include "core/raster/image_files.h"

#include "core/raster/image_ops.h"
#include "core/util/error.h"

#include "../../support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace zentile;

TEST(ImageFiles, RoundTripKeepsFormatAndPixels)
{
    const QString dir = test::test_output_dir();
    struct Case
    {
        const char *name;
        QImage::Format format;
        RasterFill fill;
    };
    const Case cases[] = {{"grey.png", QImage::Format_Grayscale8, RasterFill::grey(77)},
                          {"rgb.png", QImage::Format_RGB888, {{1, 2, 3, 255}}},
                          {"rgba.png", QImage::Format_RGBA8888, {{10, 20, 30, 40}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.name));
        const QImage img = new_raster(QSize(5, 3), c.format, c.fill);
        write_png_file(img, path);
        const QImage back = read_image_file(path);
        EXPECT_EQ(back.format(), c.format);
        EXPECT_EQ(back, img);
    }
    EXPECT_TRUE(read_image_file(QDir(dir).filePath(QStringLiteral("missing.png"))).isNull());
    EXPECT_THROW(write_png_file(new_raster(QSize(2, 2), QImage::Format_RGB888),
                                QStringLiteral("/nonexistent/x.png")),
                 Error);
    // A failed write leaves the earlier file.
    const QString kept = QDir(dir).filePath(QStringLiteral("grey.png"));
    EXPECT_THROW(write_png_file(QImage(), kept), Error);
    EXPECT_FALSE(read_image_file(kept).isNull());
}

TEST(ImageFiles, ReadsImagesAboveQtsDefaultLimit)
{
    // 6000 x 6000 RGBA decodes to 144 MB, past Qt's default 128 MB.
    const QString path = QDir(test::test_output_dir()).filePath(QStringLiteral("large.png"));
    write_png_file(new_raster(QSize(6000, 6000), QImage::Format_RGBA8888, {{0, 0, 0, 128}}), path);
    const QImage back = read_image_file(path);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(6000, 6000));
}
