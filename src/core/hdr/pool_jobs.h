#pragma once
// Numbered jobs shared between the calling thread and threads of Qt's global pool.

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace zentile::hdr_detail {

// The shared state and threads of one run_pool_jobs call.
template <class Job>
class PoolJobs
{
public:
    // A helper that starts after every index is taken touches only this state, which
    // it keeps alive; `job` itself is only called while the caller still waits.
    struct State
    {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::atomic<int> to_start{0};
        int count = 0;
        const Job *job = nullptr;
    };

    static void run(int count, int helpers, const Job &job)
    {
        const auto state = std::make_shared<State>();
        state->count = count;
        state->job = &job;
        state->to_start.store(std::min(helpers, count - 1), std::memory_order_relaxed);
        start_more(state);
        work(*state);
        for (int d = state->done.load(std::memory_order_acquire); d < state->count;
             d = state->done.load(std::memory_order_acquire))
            state->done.wait(d, std::memory_order_acquire);
    }

private:
    // Each thread that joins starts up to two more, so that waking the helpers does
    // not fall on the caller alone.
    static void start_more(const std::shared_ptr<State> &state)
    {
        for (int i = 0; i < 2; ++i) {
            if (state->to_start.fetch_sub(1, std::memory_order_relaxed) <= 0)
                return;
            try {
                QThreadPool::globalInstance()->start([state] {
                    start_more(state);
                    work(*state);
                });
            } catch (...) {
                return;  // no memory for another task: the threads already there do its share
            }
        }
    }

    static void work(State &s)
    {
        for (;;) {
            const int i = s.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= s.count)
                return;
            (*s.job)(i);
            if (s.done.fetch_add(1, std::memory_order_acq_rel) + 1 == s.count)
                s.done.notify_all();
        }
    }
};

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
    PoolJobs<Job>::run(count, helpers, job);
}

// Pool threads worth asking for `count` jobs (0 for one job).
[[nodiscard]] inline int pool_helpers(int count)
{
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    return count <= 1 ? 0 : std::max(0, std::min(count, threads) - 1);
}

} // namespace zentile::hdr_detail
