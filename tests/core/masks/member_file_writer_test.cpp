#include "core/masks/member_file_writer.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/util/log.h"

#include "../../support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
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

PlacedImage placed(int k)
{
    return {member(k, QImage::Format_Grayscale8, {40, 30}), {5, 7}, {60, 50}};
}

QImage whole(const PlacedImage &part)
{
    QImage img = new_raster(part.frame, part.image.format());
    paste(img, part.image, part.at);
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

// Behind the application: queued files wait for every hold; a later queueing of a
// path replaces a pending one, also one asking for the file already on disk (not
// written again), and a write made at once replaces a pending one.
TEST(MemberFileWriter, BehindFilesWaitForHoldsAndTheLastAskForAPathWins)
{
    const QDir dir(test::test_output_dir());
    const QString p = dir.filePath(QStringLiteral("behind_p.png"));
    const QString q = dir.filePath(QStringLiteral("behind_q.png"));
    const QString r = dir.filePath(QStringLiteral("behind_r.png"));
    for (const QString &path : {p, q, r})
        QFile::remove(path);
    MemberFileWriter files(MemberFileWriter::Behind{});
    files.write("k1", placed(1), p);
    files.wait();
    ASSERT_EQ(read_image_file(p), whole(placed(1)));
    const QDateTime first = QFileInfo(p).lastModified();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::shared_ptr<void> held = files.hold(), held_too = files.hold();
    files.write("k2", placed(2), p);
    files.write("k1", placed(1), p); // the file on disk
    files.write("q", placed(3), q);
    files.write("r", placed(4), r);
    const QImage now = member(5, QImage::Format_Grayscale8, {8, 8});
    files.write_if_changed(now, r);
    EXPECT_EQ(read_image_file(r), now);
    held.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(QFileInfo::exists(q)) << "written while held";
    held_too.reset();
    files.wait();
    EXPECT_EQ(read_image_file(p), whole(placed(1)));
    EXPECT_EQ(QFileInfo(p).lastModified(), first);
    EXPECT_EQ(read_image_file(q), whole(placed(3)));
    EXPECT_EQ(read_image_file(r), now);
}

// Versions of one path queued one after another, on both kinds of writer with
// several threads: the file ends as the last (no two threads write it at once, no
// older write ends after a newer one).
TEST(MemberFileWriter, APathEndsAsItsLastQueuedVersion)
{
    const QString path = test::test_output_dir() + QStringLiteral("/versions.png");
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind);
        std::unique_ptr<MemberFileWriter> files = behind ? std::make_unique<MemberFileWriter>(
                                                               MemberFileWriter::Behind{4})
                                                         : std::make_unique<MemberFileWriter>(4);
        constexpr int kVersions = 60;
        for (int v = 0; v < kVersions; ++v) {
            if (behind)
                files->write(std::to_string(v),
                             PlacedImage{member(v, QImage::Format_Grayscale8, {300, 200}), {}, {300, 200}},
                             path);
            else
                files->write(member(v, QImage::Format_Grayscale8, {300, 200}), path);
        }
        files->wait();
        EXPECT_TRUE(files->finish().isEmpty());
        EXPECT_EQ(read_image_file(path), member(kVersions - 1, QImage::Format_Grayscale8, {300, 200}));
    }
}

// Behind the application a file that cannot be written is logged by its path; the
// others are written.
TEST(MemberFileWriter, BehindFailuresAreLogged)
{
    const QDir dir(test::test_output_dir());
    std::mutex mutex;
    std::vector<std::string> lines;
    set_log_sink([&](const std::string &line) {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    });
    const QString bad = dir.filePath(QStringLiteral("no/such/dir/b.png"));
    const QString good = dir.filePath(QStringLiteral("behind_good.png"));
    {
        MemberFileWriter files(MemberFileWriter::Behind{});
        files.write("b", placed(1), bad);
        files.write("g", placed(2), good);
        files.wait();
    }
    set_log_sink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Member file error: " + bad.toStdString() + ": "), std::string::npos) << lines[0];
    EXPECT_EQ(read_image_file(good), whole(placed(2)));
}
