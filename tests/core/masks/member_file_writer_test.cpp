#include "core/masks/member_file_writer.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"

#include "../../support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace zentile;

namespace {

QImage member(int k, QImage::Format format, QSize size)
{
    QImage img(size, format);
    for (int y = 0; y < size.height(); ++y) {
        uchar *p = img.scanLine(y);
        for (int i = 0; i < img.bytesPerLine(); ++i)
            p[i] = uchar((i * 7 + y * 3 + k * 31) % 251);
    }
    return img;
}

} // namespace

// Several threads queue whole and placed members at once, more than may be in
// flight: every file holds its image, a write that cannot be made is reported by
// its path, and the writer works again after finish.
TEST(MemberFileWriter, ThreadsQueueWholeAndPlacedMembers)
{
    const QDir dir(test::test_output_dir());
    MemberFileWriter files(2);
    constexpr int kThreads = 4, kEach = 6;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k) {
                const int n = t * kEach + k;
                const QString path = dir.filePath(QStringLiteral("m%1.png").arg(n));
                if (n % 2 == 0)
                    files.write(member(n, QImage::Format_Grayscale8, {300, 200}), path);
                else
                    files.write(PlacedImage{member(n, QImage::Format_RGBA8888, {60, 40}),
                                            {n * 5, 100},
                                            {500, 300}},
                                path);
            }
        });
    for (std::thread &t : threads)
        t.join();
    files.write(member(0, QImage::Format_RGB888, {10, 10}), dir.filePath(QStringLiteral("no/such/dir/m.png")));
    const QStringList failures = files.finish();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(
        failures.first().startsWith(dir.filePath(QStringLiteral("no/such/dir/m.png")) + QStringLiteral(": ")));
    for (int n = 0; n < kThreads * kEach; ++n) {
        SCOPED_TRACE(n);
        QImage want = member(n, QImage::Format_Grayscale8, {300, 200});
        if (n % 2 == 1) {
            want = new_raster({500, 300}, QImage::Format_RGBA8888);
            paste(want, member(n, QImage::Format_RGBA8888, {60, 40}), {n * 5, 100});
        }
        EXPECT_EQ(read_image_file(dir.filePath(QStringLiteral("m%1.png").arg(n))), want);
    }
    files.write(member(1, QImage::Format_RGB888, {30, 20}), dir.filePath(QStringLiteral("again.png")));
    EXPECT_TRUE(files.finish().isEmpty());
    EXPECT_EQ(read_image_file(dir.filePath(QStringLiteral("again.png"))),
              member(1, QImage::Format_RGB888, {30, 20}));
}

// A finish called while another thread still queues members waits for what was
// queued and leaves the writer working: every file is written, nothing hangs.
TEST(MemberFileWriter, FinishWhileAnotherThreadQueues)
{
    const QDir dir(test::test_output_dir());
    MemberFileWriter files(2);
    std::thread writer([&] {
        for (int n = 0; n < 30; ++n)
            files.write(member(n, QImage::Format_Grayscale8, {64, 64}),
                        dir.filePath(QStringLiteral("r%1.png").arg(n)));
    });
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(files.finish().isEmpty());
    writer.join();
    EXPECT_TRUE(files.finish().isEmpty());
    for (int n = 0; n < 30; ++n)
        EXPECT_EQ(read_image_file(dir.filePath(QStringLiteral("r%1.png").arg(n))),
                  member(n, QImage::Format_Grayscale8, {64, 64}));
}
