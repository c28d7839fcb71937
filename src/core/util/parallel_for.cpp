#include "core/util/parallel_for.h"

#include "core/util/memory.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <deque>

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

namespace {

// Threads kept after their work, for the next. Never destroyed: idle threads wait on
// it until they time out or the process ends. Low-priority threads have their own
// (a thread cannot raise its priority again).
class ThreadReuse
{
public:
    static ThreadReuse &get(ThreadPriority priority)
    {
        static ThreadReuse *normal = new ThreadReuse(ThreadPriority::Normal);
        static ThreadReuse *low = new ThreadReuse(ThreadPriority::Low);
        return priority == ThreadPriority::Low ? *low : *normal;
    }

    // Runs job on an idle thread or a new one (detached); false when no thread can
    // be had.
    bool run(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (_idle > _jobs.size()) {
            _jobs.push_back(std::move(job));
            lock.unlock();
            _changed.notify_one();
            return true;
        }
        lock.unlock();
        try {
            std::thread([this, first = std::move(job)]() mutable { loop(std::move(first)); }).detach();
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kMostIdle = 64;
    static constexpr auto kIdleFor = std::chrono::seconds(20);

    explicit ThreadReuse(ThreadPriority priority) : _priority(priority) {}

    void loop(std::function<void()> job)
    {
        if (_priority == ThreadPriority::Low)
            (void)setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
        for (;;) {
            job(); // never throws: WorkerThreads' jobs catch
            job = nullptr;
            std::unique_lock<std::mutex> lock(_mutex);
            if (_idle >= kMostIdle)
                return;
            ++_idle;
            const bool got = _changed.wait_for(lock, kIdleFor, [&] { return !_jobs.empty(); });
            --_idle;
            if (!got)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
    }

    const ThreadPriority _priority;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::function<void()>> _jobs;
    std::size_t _idle = 0; // threads waiting for a job
};

} // namespace

struct WorkerThreads::Running
{
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = 0;
};

WorkerThreads::WorkerThreads(std::size_t count, const std::function<void()> &work, ThreadPriority priority)
    : _running(std::make_shared<Running>())
{
    // the threads work for the starter's operation, with its buffers
    const std::shared_ptr<BufferPoolState> pool = current_buffer_pool();
    for (std::size_t t = 0; t < count; ++t) {
        {
            const std::lock_guard<std::mutex> lock(_running->mutex);
            ++_running->running;
        }
        const bool started = ThreadReuse::get(priority).run([running = _running, pool, work] {
            try {
                const BufferPoolOnThread buffers(pool);
                work();
            } catch (...) {
                std::terminate(); // as an exception leaving a thread's function does
            }
            {
                const std::lock_guard<std::mutex> lock(running->mutex);
                --running->running;
            }
            running->ended.notify_all();
        });
        if (!started) {
            // fewer threads (or none): the caller's own thread does their share
            const std::lock_guard<std::mutex> lock(_running->mutex);
            --_running->running;
            break;
        }
        ++_size;
    }
}

WorkerThreads::~WorkerThreads()
{
    std::unique_lock<std::mutex> lock(_running->mutex);
    _running->ended.wait(lock, [&] { return _running->running == 0; });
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
