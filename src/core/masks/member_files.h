#pragma once
// Member mask files written on the thread pool while the caller composes the images
// it already holds; the files are complete once finish() (or the destructor) returns.

#include <QFuture>
#include <QImage>
#include <QString>
#include <QStringList>

#include <deque>

namespace zentile {

struct RenderHooks;

class MemberFileWriter
{
public:
    MemberFileWriter() = default;
    ~MemberFileWriter();
    MemberFileWriter(const MemberFileWriter &) = delete;
    MemberFileWriter &operator=(const MemberFileWriter &) = delete;

    // Queues a PNG write of img to path (whole or not at all). At most a few writes
    // are in flight; a further one waits for the oldest.
    void write(const QImage &img, const QString &path);
    // Waits for every queued write; returns "<path>: <error>" for each that failed.
    QStringList finish();
    // finish(), each failure logged as "Member file error: <path>: <error>".
    void finish(const RenderHooks &hooks);

private:
    void _wait_oldest();

    std::deque<QFuture<QString>> _pending;
    QStringList _failures;
};

} // namespace zentile
