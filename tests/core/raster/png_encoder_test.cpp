#include "core/raster/png_encoder.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"

#include "../../support/test_support.h"
#include "../../support/validators.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>

using namespace zentile;

namespace {

// Noise over smooth ramps and flat areas, so every filter and band path carries data.
QImage pattern(QSize size, QImage::Format format, bool transparent, unsigned seed)
{
    QImage img(size, QImage::Format_RGBA8888);
    std::mt19937 rng(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar *p = img.scanLine(y);
        for (int x = 0; x < size.width(); ++x, p += 4) {
            const bool flat = (x / 32 + y / 32) % 3 == 0;
            p[0] = flat ? 200 : uchar(x * 7 + y);
            p[1] = flat ? 10 : uchar(rng());
            p[2] = uchar(y * 3);
            p[3] = transparent ? uchar((x + y) % 5 == 0 ? 0 : rng()) : 255;
        }
    }
    return img.convertToFormat(format);
}

QByteArray qt_png(const QImage &img)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

QImage decoded(const QByteArray &png)
{
    QImage img;
    img.loadFromData(png, "PNG");
    return img;
}

struct Case
{
    const char *name;
    QImage::Format format;
    bool transparent;
    QSize size;
};

// Small ones, and ones of several bands (a band is about 1 MB of rows).
const Case kCases[] = {
    {"grey", QImage::Format_Grayscale8, false, {37, 11}},
    {"grey_bands", QImage::Format_Grayscale8, false, {1500, 2100}},
    {"rgb888", QImage::Format_RGB888, false, {64, 9}},
    {"rgb888_bands", QImage::Format_RGB888, false, {1201, 1000}},
    {"rgb32", QImage::Format_RGB32, false, {33, 17}},
    {"rgbx8888", QImage::Format_RGBX8888, false, {20, 20}},
    {"rgba_transparent", QImage::Format_RGBA8888, true, {45, 31}},
    {"rgba_transparent_bands", QImage::Format_RGBA8888, true, {1024, 777}},
    {"rgba_opaque", QImage::Format_RGBA8888, false, {50, 50}},
    {"argb32", QImage::Format_ARGB32, true, {31, 8}},
    {"argb32_premultiplied", QImage::Format_ARGB32_Premultiplied, true, {29, 13}},
    {"rgba_premultiplied", QImage::Format_RGBA8888_Premultiplied, true, {18, 3}},
    {"one_pixel", QImage::Format_RGBA8888, true, {1, 1}},
};

} // namespace

// Every format the encoder writes decodes through Qt to the pixels, format and alpha
// Qt's own writer gives for the same image.
TEST(PngEncoder, DecodesLikeQtsWriterInEveryFormat)
{
    const QString dir = test::test_output_dir();
    unsigned seed = 1;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QImage img = pattern(c.size, c.format, c.transparent, seed++);
        const QByteArray ours = encode_png(img);
        ASSERT_FALSE(ours.isEmpty());
        const QImage reference = decoded(qt_png(img));
        const QImage back = decoded(ours);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.format(), reference.format());
        EXPECT_EQ(back.hasAlphaChannel(), reference.hasAlphaChannel());
        EXPECT_EQ(back, reference);
        // Through the program's own reader, in data format.
        const QString path = QDir(dir).filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        write_png_file(img, path);
        const QImage read = read_image_file(path);
        EXPECT_EQ(read.format(), to_data_format(reference).format());
        EXPECT_EQ(read, to_data_format(reference));
    }
}

// Images of many bands that are zero but for a few rows (a member drawn over a
// small box): the zero bands, deflated once and repeated, decode to the image, also
// where a non-zero row starts or ends a band.
TEST(PngEncoder, SparseImagesDecodeToTheirPixels)
{
    struct Sparse
    {
        const char *name;
        QImage::Format format;
        PngAlpha alpha;
    };
    const Sparse cases[] = {
        {"grey", QImage::Format_Grayscale8, PngAlpha::AsFormat},
        {"rgb", QImage::Format_RGB888, PngAlpha::AsFormat},
        {"rgb_opaque", QImage::Format_RGB888, PngAlpha::Opaque},
        {"rgba", QImage::Format_RGBA8888, PngAlpha::AsFormat},
    };
    for (const Sparse &c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 1300;
        const int bpp = c.format == QImage::Format_Grayscale8 ? 1 : (c.format == QImage::Format_RGB888 ? 3 : 4);
        const int rows_per_band = int((1 << 20) /
                                      (qint64(width) * (c.alpha == PngAlpha::Opaque ? 4 : bpp) + 1));
        QImage img(QSize(width, 7 * rows_per_band + 10), c.format);
        img.fill(0);
        // a row in the middle of band 3, the first and the last rows of band 5, the
        // image's last row
        for (const int y :
             {3 * rows_per_band + 7, 5 * rows_per_band, 6 * rows_per_band - 1, img.height() - 1}) {
            ASSERT_LT(y, img.height());
            uchar *p = img.scanLine(y);
            for (int i = 0; i < img.width() * bpp; i += 5)
                p[i] = uchar(1 + (i + y) % 250);
        }
        const QImage back = decoded(encode_png(img, c.alpha));
        ASSERT_FALSE(back.isNull());
        const QImage expected = c.alpha == PngAlpha::Opaque ? to_rgba(img) : img;
        EXPECT_EQ(to_data_format(back), expected);
    }
}

// The image data of a PNG (its IDAT chunks joined) inflated by zlib, which checks the
// stream's Adler-32; empty when zlib refuses it.
QByteArray inflated_idat(const QByteArray &png, qsizetype raw_size)
{
    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto *p = reinterpret_cast<const uchar *>(png.constData() + at);
        const qsizetype length = qsizetype(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 |
                                           p[3]);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    QByteArray raw(raw_size, 0);
    uLongf size = uLongf(raw_size);
    if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &size,
                   reinterpret_cast<const Bytef *>(stream.constData()), uLong(stream.size())) != Z_OK ||
        size != uLongf(raw_size))
        return {};
    return raw;
}

// Flat areas, where a row repeats the one above, next to rows that change, in widths
// whose rows end inside a group of sixteen bytes: the stream's checksum holds and the
// file decodes to the image.
TEST(PngEncoder, RepeatedRowsKeepTheStreamChecksum)
{
    struct Repeated
    {
        const char *name;
        QImage::Format format;
        PngAlpha alpha;
        int channels; // in the file
    };
    const Repeated cases[] = {
        {"grey", QImage::Format_Grayscale8, PngAlpha::AsFormat, 1},
        {"rgb", QImage::Format_RGB888, PngAlpha::AsFormat, 3},
        {"rgb_opaque", QImage::Format_RGB888, PngAlpha::Opaque, 4},
        {"rgba", QImage::Format_RGBA8888, PngAlpha::AsFormat, 4},
    };
    for (const Repeated &c : cases)
        for (const QSize size : {QSize(1, 5), QSize(13, 40), QSize(1301, 1700)}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.width());
            QImage img = pattern(size, c.format, c.alpha == PngAlpha::AsFormat, 11);
            // rows repeated in runs of 1 to 9, a single byte changed in some
            for (int y = 1; y < img.height(); ++y) {
                if (y % 10 == 0)
                    continue;
                std::memcpy(img.scanLine(y), img.constScanLine(y - 1), size_t(img.bytesPerLine()));
                if (y % 7 == 0)
                    img.scanLine(y)[(y * 5) % (img.width() * (img.depth() / 8))] ^= 0x40;
            }
            const QByteArray png = encode_png(img, c.alpha);
            const qsizetype raw_size = (qsizetype(size.width()) * c.channels + 1) * size.height();
            EXPECT_EQ(inflated_idat(png, raw_size).size(), raw_size);
            const QImage expected = c.alpha == PngAlpha::Opaque ? to_rgba(img) : img;
            EXPECT_EQ(to_data_format(decoded(png)), expected);
        }
}

// A placed image (a box at a point of a larger zero frame) encodes to the pixels of
// the whole frame made by pasting the box, wherever the box lies: across bands, at
// an edge, partly or wholly outside the frame, covering it, or absent.
TEST(PngEncoder, PlacedImagesDecodeToTheirWholeFrame)
{
    struct Placed
    {
        const char *name;
        QImage::Format format;
        QSize box;
        QPoint at;
        QSize frame;
    };
    const QSize bands(1100, 800); // several bands in every format
    const Placed cases[] = {
        {"grey_middle", QImage::Format_Grayscale8, {300, 90}, {400, 2000}, {1500, 4000}},
        {"rgb_middle", QImage::Format_RGB888, {77, 500}, {13, 170}, bands},
        {"rgba_middle", QImage::Format_RGBA8888, {250, 300}, {600, 250}, bands},
        {"argb32_left_top", QImage::Format_ARGB32, {40, 30}, {0, 0}, bands},
        {"rgba_beyond_right_bottom", QImage::Format_RGBA8888, {200, 100}, {1000, 750}, bands},
        {"rgb_before_left_top", QImage::Format_RGB888, {200, 100}, {-50, -20}, bands},
        {"rgba_outside", QImage::Format_RGBA8888, {20, 20}, {2000, 10}, {300, 200}},
        {"grey_whole_frame", QImage::Format_Grayscale8, {310, 205}, {0, 0}, {310, 205}},
        {"rgba_full_width", QImage::Format_RGBA8888, {1100, 7}, {0, 333}, bands},
        {"no_box", QImage::Format_Invalid, {}, {}, bands},
    };
    unsigned seed = 40;
    for (const Placed &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage box = c.format == QImage::Format_Invalid ? QImage()
                                                              : pattern(c.box, c.format, true, seed++);
        const QImage data = to_data_format(box);
        QImage whole = new_raster(c.frame, data.isNull() ? QImage::Format_Grayscale8 : data.format());
        if (!data.isNull())
            paste(whole, data, c.at);
        const QImage back = decoded(encode_png_placed(box, c.at, c.frame));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(to_data_format(back), whole);
        EXPECT_EQ(back.format(), decoded(encode_png(whole)).format());
    }
    EXPECT_TRUE(encode_png_placed(QImage(), {}, {}).isEmpty());
}

// An image and a separate alpha plane encode to the pixels of with_alpha of them.
TEST(PngEncoder, AlphaPlaneIsTheFileOfWithAlpha)
{
    unsigned seed = 60;
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGBA8888, QImage::Format_ARGB32,
                                        QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        for (const QSize size : {QSize(31, 9), QSize(1100, 800)}) {
            const QImage img = pattern(size, format, true, seed++);
            const QImage alpha = pattern(size, QImage::Format_Grayscale8, false, seed++);
            EXPECT_EQ(to_data_format(decoded(encode_png_with_alpha(img, alpha))), with_alpha(img, alpha));
        }
    }
    // an alpha plane of another size leaves the image's own alpha
    const QImage img = pattern(QSize(20, 10), QImage::Format_RGBA8888, true, 3);
    EXPECT_EQ(to_data_format(decoded(encode_png_with_alpha(img, QImage(5, 5, QImage::Format_Grayscale8)))),
              img);
}

// An opaque RGB image written with an alpha channel is the file of its RGBA copy.
TEST(PngEncoder, OpaqueAlphaIsTheFileOfTheRgbaCopy)
{
    const QString dir = test::test_output_dir();
    for (const QSize size : {QSize(13, 7), QSize(1300, 900)}) {
        SCOPED_TRACE(size.width());
        const QImage rgb = pattern(size, QImage::Format_RGB888, false, 7);
        const QString path = QDir(dir).filePath(QStringLiteral("opaque.png"));
        write_opaque_rgba_png_file(rgb, path);
        const QImage back = read_image_file(path);
        EXPECT_EQ(back.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(back, to_rgba(rgb));
        EXPECT_EQ(decoded(encode_png(rgb, PngAlpha::Opaque)), decoded(qt_png(to_rgba(rgb))));
    }
    // Other formats go through the RGBA copy.
    const QImage grey = pattern(QSize(9, 9), QImage::Format_Grayscale8, false, 8);
    const QString path = QDir(dir).filePath(QStringLiteral("opaque_grey.png"));
    write_opaque_rgba_png_file(grey, path);
    EXPECT_EQ(read_image_file(path), to_rgba(grey));
}

TEST(PngEncoder, LeavesOtherFormatsToQt)
{
    QImage mono(9, 4, QImage::Format_Mono);
    mono.fill(1);
    EXPECT_TRUE(encode_png(mono).isEmpty());
    EXPECT_TRUE(encode_png(QImage()).isEmpty());
    QImage deep(5, 5, QImage::Format_Grayscale16);
    deep.fill(Qt::gray);
    EXPECT_TRUE(encode_png(deep).isEmpty());
    // write_png_file still writes them through Qt.
    const QString path = QDir(test::test_output_dir()).filePath(QStringLiteral("deep.png"));
    write_png_file(deep, path);
    QImage back(path);
    EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale16), deep);
}

// Blender reads our files to the pixels it reads from Qt's files of the same images.
TEST(PngEncoder, BlenderReadsThePixelsOfQtsWriter)
{
    ZT_REQUIRE_READER(test::blender_missing());
    const QString dir = test::test_output_dir();
    QStringList files;
    unsigned seed = 100;
    for (const Case &c : kCases) {
        if (c.size.width() * c.size.height() > 1'000'000)
            continue; // the pixel digest runs in Python
        const QImage img = pattern(c.size, c.format, c.transparent, seed++);
        const QString ours = QDir(dir).filePath(QStringLiteral("blender_ours_") + QString::fromLatin1(c.name) +
                                                QStringLiteral(".png"));
        const QString qts = QDir(dir).filePath(QStringLiteral("blender_qt_") + QString::fromLatin1(c.name) +
                                               QStringLiteral(".png"));
        write_png_file(img, ours);
        ASSERT_TRUE(img.save(qts, "PNG"));
        files << ours << qts;
    }
    const auto got = test::run_blender_image_pixels(files);
    ASSERT_EQ(got.size(), size_t(files.size()));
    for (size_t i = 0; i < got.size(); i += 2) {
        SCOPED_TRACE(files[qsizetype(i)].toStdString());
        ASSERT_TRUE(got[i].loaded);
        ASSERT_TRUE(got[i + 1].loaded);
        EXPECT_EQ(got[i].width, got[i + 1].width);
        EXPECT_EQ(got[i].height, got[i + 1].height);
        EXPECT_EQ(got[i].channels, got[i + 1].channels);
        EXPECT_EQ(got[i].rgba_md5, got[i + 1].rgba_md5);
    }
}
