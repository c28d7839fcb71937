#include "core/masks/member_file_writer.h"

#include "core/masks/group_previews.h"
#include "core/raster/image_files.h"
#include "core/raster/png_encoder.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

namespace zentile {

namespace {

// The file's size and modification time (ns), without the local-time conversion
// of QFileInfo (not safe beside other threads doing it); size -1 when there is none.
MemberFileWriter::Stamp stamp_of(const QString &path)
{
    struct stat st
    {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec)};
}

} // namespace

MemberFileWriter::MemberFileWriter() = default;

MemberFileWriter::MemberFileWriter(std::size_t in_flight)
    : _in_flight(in_flight > 0 ? in_flight : 1), _threads_wanted(_in_flight)
{}

MemberFileWriter::MemberFileWriter(Behind behind)
    : _in_flight(0), _threads_wanted(behind.threads > 0 ? behind.threads : 1), _behind(true)
{}

MemberFileWriter::~MemberFileWriter()
{
    if (_behind)
        drop(); // files of a document that is gone
    (void)finish();
}

void MemberFileWriter::write(const QImage &img, const QString &path)
{
    _queue(Job{img, {}, {}, {path}, {}});
}

void MemberFileWriter::write(const QImage &img, const QStringList &paths)
{
    if (!paths.isEmpty())
        _queue(Job{img, {}, {}, paths, {}});
}

void MemberFileWriter::write(const PlacedImage &part, const QString &path)
{
    if (part.isNull())
        return;
    _queue(Job{part.image, part.at, part.frame, {path}, {}});
}

void MemberFileWriter::write(const std::string &key, const PlacedImage &part, const QString &path)
{
    if (part.isNull())
        return;
    _queue(Job{part.image, part.at, part.frame, {path}, key});
}

bool MemberFileWriter::_busy_locked(const QStringList &paths) const
{
    for (const QString &path : paths)
        if (std::find(_in_progress.begin(), _in_progress.end(), path) != _in_progress.end())
            return true;
    return false;
}

bool MemberFileWriter::_current(const QString &path, const std::string &key, const QImage *image) const
{
    std::optional<Written> record;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        const auto it = _written.find(path);
        if (it != _written.end())
            record = it->second;
    }
    if (!record || record->key != key)
        return false;
    if (image && (record->image.isNull() || record->image != *image))
        return false;
    const Stamp now = stamp_of(path);
    return now.size >= 0 && now == record->stamp;
}

void MemberFileWriter::_note_written(const QString &path, const std::string &key, const QImage &image)
{
    const Stamp stamp = stamp_of(path);
    const std::lock_guard<std::mutex> lock(_mutex);
    Written &w = _written[path];
    w.key = key;
    w.image = image;
    w.stamp = stamp;
}

QStringList MemberFileWriter::_run(const Job &job)
{
    // a keyed job has one path, no other thread writing it
    if (!job.key.empty() && _current(job.paths.first(), job.key, nullptr))
        return {};
    QStringList failures;
    const auto failed = [&](const QString &path, const QString &why) {
        failures << path + QStringLiteral(": ") + why;
    };
    try {
        const QByteArray png = job.frame.isEmpty() ? png_file_bytes(job.image)
                                                   : encode_png_placed(job.image, job.at, job.frame);
        if (png.isEmpty())
            throw Error("nothing to encode");
        for (const QString &path : job.paths) {
            try {
                write_png_bytes(png, path);
                if (!job.key.empty())
                    _note_written(path, job.key, QImage());
            } catch (const std::exception &e) {
                failed(path, QString::fromUtf8(e.what()));
            }
        }
    } catch (const Error &) {
        // as write_png_file words it
        for (const QString &path : job.paths)
            failed(path, QStringLiteral("cannot write the image ") + path);
    } catch (const std::exception &e) {
        for (const QString &path : job.paths)
            failed(path, QString::fromUtf8(e.what()));
    } catch (...) {
        for (const QString &path : job.paths)
            failed(path, QStringLiteral("unknown error"));
    }
    return failures;
}

void MemberFileWriter::_failed(QStringList failures)
{
    if (failures.isEmpty())
        return;
    if (_behind) {
        for (const QString &failure : failures)
            log_line("", "Member file error: " + failure.toStdString());
        return;
    }
    const std::lock_guard<std::mutex> lock(_mutex);
    _failures << failures;
}

void MemberFileWriter::_work(std::uint64_t generation)
{
    // behind the application: one core each
    std::optional<OneThreadBands> one_thread;
    if (_behind)
        one_thread.emplace();
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        auto next = _jobs.end();
        // threads of a finished generation end once the queue is empty
        _changed.wait(lock, [&] {
            if (_holds == 0) {
                // the oldest job whose paths no other thread is writing
                for (next = _jobs.begin(); next != _jobs.end(); ++next)
                    if (!_busy_locked(next->paths))
                        return true;
            }
            next = _jobs.end();
            return _jobs.empty() && _finished >= generation;
        });
        if (next == _jobs.end())
            return;
        Job job = std::move(*next);
        _jobs.erase(next);
        _write_locked(std::move(job), lock);
    }
}

void MemberFileWriter::_write_locked(Job job, std::unique_lock<std::mutex> &lock)
{
    ++_running;
    for (const QString &path : job.paths)
        _in_progress.push_back(path);
    lock.unlock();
    QStringList failures = _run(job);
    const QStringList paths = std::move(job.paths);
    job = Job{}; // the image goes as soon as it is written
    _failed(std::move(failures));
    lock.lock();
    --_running;
    for (const QString &path : paths)
        _in_progress.erase(std::find(_in_progress.begin(), _in_progress.end(), path));
    _changed.notify_all();
}

void MemberFileWriter::_queue(Job job)
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (Job &pending : _jobs)
        if (pending.paths == job.paths) {
            pending = std::move(job);
            return;
        }
    if (_in_flight > 0)
        _changed.wait(lock, [&] { return _jobs.size() + _running < _in_flight; });
    if (!_threads) {
        const std::uint64_t generation = ++_generation;
        // threads behind the application outlive any operation: none of its buffers
        std::optional<BufferPoolOnThread> no_pool;
        if (_behind)
            no_pool.emplace(nullptr);
        _threads = std::make_unique<WorkerThreads>(
            _threads_wanted, [this, generation] { _work(generation); },
            _behind ? ThreadPriority::Low : ThreadPriority::Normal);
    }
    if (_threads->empty()) {
        // no thread to be had: written here, once no other thread writes its paths
        _changed.wait(lock, [&] { return !_busy_locked(job.paths); });
        _write_locked(std::move(job), lock);
        return;
    }
    _jobs.push_back(std::move(job));
    lock.unlock();
    _changed.notify_all();
}

void MemberFileWriter::write_if_changed(const QImage &img, const QString &path)
{
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // this write is the later one
        _jobs.erase(std::remove_if(_jobs.begin(), _jobs.end(),
                                   [&](const Job &job) { return job.paths == QStringList{path}; }),
                    _jobs.end());
        _changed.wait(lock, [&] { return !_busy_locked({path}); });
        _in_progress.push_back(path);
    }
    struct Done
    {
        MemberFileWriter *writer;
        const QString &path;
        ~Done()
        {
            {
                const std::lock_guard<std::mutex> lock(writer->_mutex);
                writer->_in_progress.erase(
                    std::find(writer->_in_progress.begin(), writer->_in_progress.end(), path));
            }
            writer->_changed.notify_all();
        }
    } const done{this, path};
    if (_current(path, std::string(), &img))
        return;
    write_png_file(img, path, FileSync::RenameOnly); // a preview file, read back by this program
    _note_written(path, std::string(), img);
}

std::shared_ptr<void> MemberFileWriter::hold()
{
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        ++_holds;
    }
    return std::shared_ptr<void>(this, [](MemberFileWriter *writer) {
        {
            const std::lock_guard<std::mutex> lock(writer->_mutex);
            --writer->_holds;
        }
        writer->_changed.notify_all();
    });
}

void MemberFileWriter::wait()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _jobs.empty() && _running == 0; });
}

void MemberFileWriter::drop()
{
    std::deque<Job> dropped; // their images freed outside the lock
    std::unique_lock<std::mutex> lock(_mutex);
    dropped.swap(_jobs);
    _changed.notify_all(); // writers waiting for a free place
    _changed.wait(lock, [&] { return _running == 0; });
}

void MemberFileWriter::forget_written()
{
    const std::lock_guard<std::mutex> lock(_mutex);
    _written.clear();
}

QStringList MemberFileWriter::finish()
{
    std::unique_ptr<WorkerThreads> threads;
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _finished = _generation;
        threads = std::move(_threads);
    }
    _changed.notify_all();
    threads.reset(); // each ends once the queue is empty
    const std::lock_guard<std::mutex> lock(_mutex);
    QStringList out;
    out.swap(_failures);
    return out;
}

void MemberFileWriter::finish(const RenderHooks &hooks)
{
    for (const QString &failure : finish())
        hooks.log(QStringLiteral("Member file error: ") + failure);
}

} // namespace zentile
