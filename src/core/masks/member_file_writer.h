#pragma once
// Member mask files written on threads of their own while the caller composes the
// images it already holds; complete once finish() or the destructor returns.

#include "core/masks/mask_document.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace zentile {

struct RenderHooks;
class WorkerThreads;

class MemberFileWriter
{
public:
    MemberFileWriter();
    // At most in_flight writes at once (at least 1).
    explicit MemberFileWriter(std::size_t in_flight);
    ~MemberFileWriter();
    MemberFileWriter(const MemberFileWriter &) = delete;
    MemberFileWriter &operator=(const MemberFileWriter &) = delete;

    // Queues a PNG write of img to path (whole or not at all). At most in_flight
    // writes are queued or running; a further one waits for a free place. Any thread.
    void write(const QImage &img, const QString &path);
    // The same file written to each of paths, encoded once.
    void write(const QImage &img, const QStringList &paths);
    // The same for the whole image of a placed one, encoded from its box.
    void write(const PlacedImage &part, const QString &path);
    // Waits for every queued write; returns "<path>: <error>" for each that failed.
    QStringList finish();
    // finish(), each failure logged as "Member file error: <path>: <error>".
    void finish(const RenderHooks &hooks);

private:
    struct Job
    {
        QImage image;
        QPoint at;
        QSize frame; // empty: image is the whole image
        QStringList paths;
    };
    void _queue(Job job);
    static QStringList _run(const Job &job);
    void _work(std::uint64_t generation);

    std::size_t _in_flight = 4;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;
    std::size_t _running = 0;
    std::uint64_t _generation = 0; // of the threads started last
    std::uint64_t _finished = 0;   // the generations up to this one end when idle
    QStringList _failures;
    // The writing threads (parallel_for.h), started by the first write after a
    // finish and joined by finish.
    std::unique_ptr<WorkerThreads> _threads;
};

} // namespace zentile
