#pragma once
// Member mask files written on threads of their own while the caller composes the
// images it already holds, each whole or not at all. Two uses: an operation's
// writer (a bounded queue, complete once finish() or the destructor returns), and a
// writer behind the application (low priority, unbounded, files held back on
// request, unchanged files not written again; the member cache's).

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
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zentile {

struct RenderHooks;
class WorkerThreads;

class MemberFileWriter
{
public:
    MemberFileWriter();
    // At most in_flight writes at once (at least 1).
    explicit MemberFileWriter(std::size_t in_flight);
    // Writes behind the application's work: on `threads` low-priority threads, one
    // core each; queueing never waits; each failure is logged as
    // "Member file error: <path>: <error>"; the destructor drops what is queued.
    struct Behind
    {
        std::size_t threads = 2;
    };
    explicit MemberFileWriter(Behind behind);
    ~MemberFileWriter();
    MemberFileWriter(const MemberFileWriter &) = delete;
    MemberFileWriter &operator=(const MemberFileWriter &) = delete;

    // Queues a PNG write of img to path (whole or not at all). At most in_flight
    // writes are queued or running; a further one waits for a free place. Any thread.
    // A write queued for the same paths and not yet started is replaced; one path is
    // never written by two threads at once.
    void write(const QImage &img, const QString &path);
    // The same file written to each of paths, encoded once.
    void write(const QImage &img, const QStringList &paths);
    // The same for the whole image of a placed one, encoded from its box.
    void write(const PlacedImage &part, const QString &path);
    // The same, unless the file at path is the one last written there from key and
    // unchanged on disk since.
    void write(const std::string &key, const PlacedImage &part, const QString &path);
    // Writes img to path on the calling thread unless it equals what was last written
    // there and the file is unchanged since; replaces a queued write of path. Renamed
    // into place without the flush to the disk (a preview file this program reads
    // back). Throws as write_png_file.
    void write_if_changed(const QImage &img, const QString &path);

    // While the returned handle lives, queued writes wait.
    [[nodiscard]] std::shared_ptr<void> hold();
    // Waits until every queued write is made (held ones once released); the threads
    // stay for more.
    void wait();
    // Drops the queued writes and waits for those being made.
    void drop();
    // Forgets which files were written: each is written again.
    void forget_written();

    // Waits for every queued write; returns "<path>: <error>" for each that failed.
    QStringList finish();
    // finish(), each failure logged as "Member file error: <path>: <error>".
    void finish(const RenderHooks &hooks);

    struct Stamp
    {
        qint64 size = -1;
        qint64 modified_ns = 0;
        bool operator==(const Stamp &) const = default;
    };

private:
    struct Job
    {
        QImage image;
        QPoint at;
        QSize frame; // empty: image is the whole image
        QStringList paths;
        std::string key; // non-empty: skipped while the file is the one written from it
    };
    struct Written
    {
        std::string key;
        QImage image; // for write_if_changed
        Stamp stamp;  // of the file written
    };

    void _queue(Job job);
    [[nodiscard]] QStringList _run(const Job &job);
    void _work(std::uint64_t generation);
    // Writes job with the lock released meanwhile, its paths marked as being written.
    void _write_locked(Job job, std::unique_lock<std::mutex> &lock);
    [[nodiscard]] bool _busy_locked(const QStringList &paths) const;
    [[nodiscard]] bool _current(const QString &path, const std::string &key, const QImage *image) const;
    void _note_written(const QString &path, const std::string &key, const QImage &image);
    void _failed(QStringList failures);

    std::size_t _in_flight = 4; // queued or running at most; 0: no bound
    std::size_t _threads_wanted = 4;
    bool _behind = false;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;
    std::size_t _running = 0;
    std::vector<QString> _in_progress; // the paths being written
    int _holds = 0;
    std::uint64_t _generation = 0; // of the threads started last
    std::uint64_t _finished = 0;   // the generations up to this one end when idle
    QStringList _failures;
    std::map<QString, Written> _written; // the files of keyed writes and write_if_changed
    // The writing threads (parallel_for.h), started by the first write after a
    // finish and joined by finish.
    std::unique_ptr<WorkerThreads> _threads;
};

} // namespace zentile
