#include "core/util/parallel_for.h"

#include "core/util/memory.h"

namespace zentile {

namespace {

thread_local bool t_one_thread = false;

} // namespace

unsigned hardware_threads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned default_threads()
{
    return std::min(hardware_threads(), 8u);
}

WorkerThreads::WorkerThreads(std::size_t count, const std::function<void()> &work)
{
    try {
        _threads.reserve(count);
        // the threads work for the starter's operation, with its buffers
        const std::function<void()> body = [pool = current_buffer_pool(), work] {
            const BufferPoolOnThread buffers(pool);
            work();
        };
        for (std::size_t t = 0; t < count; ++t)
            _threads.emplace_back(body);
    } catch (...) {
        // fewer threads (or none): the caller's own thread does their share
    }
}

WorkerThreads::~WorkerThreads()
{
    for (std::thread &t : _threads)
        t.join();
}

OneThreadBands::OneThreadBands() : _was(t_one_thread)
{
    t_one_thread = true;
}

OneThreadBands::~OneThreadBands()
{
    t_one_thread = _was;
}

bool OneThreadBands::active()
{
    return t_one_thread;
}

void for_each_row_band(int rows, qint64 cost_per_row, const std::function<void(int, int)> &fn)
{
    if (rows <= 0)
        return;
    const qint64 cost = qint64(rows) * std::max<qint64>(cost_per_row, 1);
    const int cores = OneThreadBands::active() ? 1 : int(hardware_threads());
    const int bands = int(std::min<qint64>({qint64(cores), qint64(rows), cost / (1 << 16)}));
    if (bands <= 1) {
        fn(0, rows);
        return;
    }
    const int per = (rows + bands - 1) / bands;
    const int used = (rows + per - 1) / per; // bands that hold rows
    parallel_for(std::size_t(used), unsigned(used), [&](std::size_t b) {
        const int y0 = int(b) * per;
        fn(y0, std::min(rows, y0 + per));
    });
}

} // namespace zentile
