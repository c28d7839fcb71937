#include "core/masks/member_file_writer.h"

#include "core/masks/mask_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/member_cache.h"
#include "core/raster/image_files.h"
#include "core/raster/png_encoder.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/parallel_for.h"
#include "core/util/text.h"


#include <exception>

namespace zentile {

MemberFileWriter::MemberFileWriter() = default;

MemberFileWriter::MemberFileWriter(std::size_t in_flight) : _in_flight(in_flight > 0 ? in_flight : 1) {}

MemberFileWriter::~MemberFileWriter()
{
    (void)finish();
}

void MemberFileWriter::write(const QImage &img, const QString &path)
{
    _queue(Job{img, {}, {}, {path}});
}

void MemberFileWriter::write(const QImage &img, const QStringList &paths)
{
    if (!paths.isEmpty())
        _queue(Job{img, {}, {}, paths});
}

void MemberFileWriter::write(const PlacedImage &part, const QString &path)
{
    if (part.isNull())
        return;
    _queue(Job{part.image, part.at, part.frame, {path}});
}

QStringList MemberFileWriter::_run(const Job &job)
{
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

void MemberFileWriter::_work(std::uint64_t generation)
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        // threads of a finished generation end once the queue is empty
        _changed.wait(lock, [&] { return !_jobs.empty() || _finished >= generation; });
        if (_jobs.empty())
            return;
        Job job = std::move(_jobs.front());
        _jobs.pop_front();
        ++_running;
        lock.unlock();
        const QStringList failures = _run(job);
        job = Job{}; // the image goes as soon as it is written
        lock.lock();
        --_running;
        _failures << failures;
        _changed.notify_all();
    }
}

void MemberFileWriter::_queue(Job job)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _jobs.size() + _running < _in_flight; });
    if (!_threads) {
        const std::uint64_t generation = ++_generation;
        _threads = std::make_unique<WorkerThreads>(_in_flight, [this, generation] { _work(generation); });
    }
    if (_threads->empty()) {
        // no thread to be had: written here
        lock.unlock();
        const QStringList failures = _run(job);
        lock.lock();
        _failures << failures;
        return;
    }
    _jobs.push_back(std::move(job));
    _changed.notify_all();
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
