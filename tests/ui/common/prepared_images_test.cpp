#include "ui/common/prepared_images.h"

#include "../../support/test_support.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace zentile {
namespace {

QString write_png(const QString &path, int width)
{
    QImage img(width, 8, QImage::Format_RGB888);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(path, "PNG"));
    return path;
}

// Pixels are taken only while the file is as it was before they were read: a file
// written again while it was read (or after) never hands out the older pixels.
TEST(PreparedImages, PixelsMatchTheFileAsItWasBeforeTheRead)
{
    const QString dir = test::test_output_dir();
    const QImage pixels(8, 8, QImage::Format_RGBA8888);
    struct Case
    {
        const char *name;
        bool written_during_read;
        bool written_after_keep;
        bool taken;
    };
    const Case cases[] = {
        {"unchanged", false, false, true},
        {"written while read", true, false, false},
        {"written after", false, true, false},
    };
    for (const Case &c : cases) {
        const QString path = write_png(dir + QStringLiteral("/%1.png").arg(QString::fromUtf8(c.name)), 8);
        const FileStamp before = file_stamp(path);
        if (c.written_during_read)
            write_png(path, 12);
        keep_prepared_image(path, PreparedKind::Rgba, pixels, before);
        if (c.written_after_keep)
            write_png(path, 16);
        EXPECT_EQ(has_prepared(path, PreparedKind::Rgba), c.taken) << c.name;
        EXPECT_FALSE(has_prepared(path, PreparedKind::Grey)) << c.name;
        EXPECT_EQ(!take_prepared_image(path, PreparedKind::Rgba).isNull(), c.taken) << c.name;
        // once
        EXPECT_FALSE(has_prepared(path, PreparedKind::Rgba)) << c.name;
        EXPECT_TRUE(take_prepared_image(path, PreparedKind::Rgba).isNull()) << c.name;
    }
}

} // namespace
} // namespace zentile
