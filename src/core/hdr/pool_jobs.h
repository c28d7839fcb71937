#pragma once
// Numbered jobs shared between the calling thread and threads of Qt's global pool.

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace zentile::hdr_detail {

// Runs job(i) for every i in [0, count) and returns when all have ended. The
// calling thread takes part and up to `helpers` pool threads join it, each taking
// the next index until none is left: when the pool is busy (or the caller is a pool
// thread itself) the caller simply does more of the work. job must not throw.
template <class Job>
void run_pool_jobs(int count, int helpers, const Job &job)
{
    if (count <= 1 || helpers <= 0) {
        for (int i = 0; i < count; ++i)
            job(i);
        return;
    }
    // A helper that starts after every index is taken touches only this state, which
    // it keeps alive; `job` itself is only called while the caller still waits.
    struct State
    {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        int count = 0;
        const Job *job = nullptr;
    };
    const auto state = std::make_shared<State>();
    state->count = count;
    state->job = &job;
    const auto work = [](State &s) {
        for (;;) {
            const int i = s.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= s.count)
                return;
            (*s.job)(i);
            if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == s.count)
                s.done.notify_all();
        }
    };
    try {
        QThreadPool *pool = QThreadPool::globalInstance();
        for (int h = 0; h < helpers && h < count - 1; ++h)
            pool->start([state, work] { work(*state); });
    } catch (...) {
        // Fewer helpers (no memory for another task): the caller does their share.
    }
    work(*state);
    for (int d = state->done.load(std::memory_order_acquire); d < count;
         d = state->done.load(std::memory_order_acquire))
        state->done.wait(d, std::memory_order_acquire);
}

// Pool threads worth asking for `count` jobs (0 for one job).
[[nodiscard]] inline int pool_helpers(int count)
{
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    return count <= 1 ? 0 : std::max(0, std::min(count, threads) - 1);
}

} // namespace zentile::hdr_detail
