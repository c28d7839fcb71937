#pragma once
// The one way core runs work on several threads: parallel_for over indices, row
// bands on top of it, and an in-order pipeline (made on worker threads, taken on
// the calling thread in index order). The call waits for its threads' work before
// it returns. Failures come back on the calling thread, the one of
// the lowest index first, so results never depend on timing.

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zentile {

// The machine's hardware threads (at least 1).
[[nodiscard]] unsigned hardware_threads();

// The threads a call uses when its caller does not say: the machine's, at most 8.
[[nodiscard]] unsigned default_threads();

// Up to count threads running work, waited for when the object goes. Fewer (none)
// when the system has no more to give: callers still do the work on their own thread.
// A thread whose work has ended waits a while for the next WorkerThreads instead of
// ending (starting one costs more than most bands); each work still gets a thread
// of its own at once, an idle one or a new one.
// Low: threads below every other (nice 10) for work behind the application's,
// kept and reused apart from the others.
enum class ThreadPriority { Normal, Low };

class WorkerThreads
{
public:
    WorkerThreads(std::size_t count, const std::function<void()> &work,
                  ThreadPriority priority = ThreadPriority::Normal);
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads &) = delete;
    WorkerThreads &operator=(const WorkerThreads &) = delete;

    [[nodiscard]] bool empty() const { return _size == 0; }
    [[nodiscard]] std::size_t size() const { return _size; }

    struct Running;

private:
    std::shared_ptr<Running> _running;
    std::size_t _size = 0;
};

// While alive, parallel_for and for_each_row_band run on this thread alone: for
// work that already runs one piece per core.
class OneThreadBands
{
public:
    OneThreadBands();
    ~OneThreadBands();
    OneThreadBands(const OneThreadBands &) = delete;
    OneThreadBands &operator=(const OneThreadBands &) = delete;

    // True on a thread holding one (or inside a parallel_for that used threads).
    [[nodiscard]] static bool active();

private:
    bool _was;
};

// Calls fn(i) for every i in 0 .. n-1 on up to `threads` threads (the calling thread
// is one of them). Every index runs; once all have ended the failure of the lowest
// index is rethrown. Inside fn, on threads of a call that used more than one,
// nested calls run on their own thread alone.
template <class Fn>
void parallel_for(std::size_t n, unsigned threads, const Fn &fn)
{
    const std::size_t used = OneThreadBands::active() ? 1 : std::min<std::size_t>(std::max(threads, 1u), n);
    if (used <= 1) {
        for (std::size_t i = 0; i < n; ++i)
            fn(i);
        return;
    }
    std::vector<std::exception_ptr> failures(n);
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [&] {
        const OneThreadBands nested;
        for (std::size_t i = next++; i < n; i = next++) {
            try {
                fn(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    {
        const WorkerThreads helpers(used - 1, work);
        work();
    }
    for (const std::exception_ptr &e : failures)
        if (e)
            std::rethrow_exception(e);
}

// Calls fn(first_row, end_row) over bands covering [0, rows); spreads the bands over
// all cores when rows x cost_per_row is large, else calls fn(0, rows) once.
// Inside a band, or on a thread holding OneThreadBands, fn(0, rows) runs on the
// calling thread alone. The failure of the first band is rethrown once all ended.
void for_each_row_band(int rows, qint64 cost_per_row, const std::function<void(int, int)> &fn);

// Items 0 .. n-1 made by make(i, item) on up to `threads` worker threads and handed
// to take(i, item) in index order on the calling thread while later ones are made;
// at most `window` made items wait at once (the peak memory the caller allows). A
// failure of make or take stops the rest and is rethrown once every thread has
// ended (the one of the lowest index). Without a worker thread (none to be had, or
// inside another parallel call) each item is made and taken in turn on the calling
// thread. make runs with row bands of its own; one that runs beside several others
// may hold OneThreadBands. Item must be default-constructible and movable.
template <class Item, class Make, class Take>
void parallel_in_order(std::size_t n, unsigned threads, std::size_t window, const Make &make, const Take &take)
{
    constexpr uint32_t stopped = UINT32_MAX; // in taken: no more items wanted
    window = std::max<std::size_t>(1, window);
    const std::size_t workers = OneThreadBands::active() ? 0 : std::min<std::size_t>(std::max(threads, 1u), n);
    const auto one_by_one = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            Item item{};
            make(i, item);
            take(i, item);
        }
    };
    if (workers == 0) {
        one_by_one();
        return;
    }
    std::vector<Item> items(n);
    std::vector<std::exception_ptr> failures(n);
    const std::unique_ptr<std::atomic<uint32_t>[]> ready(new std::atomic<uint32_t>[n]);
    for (std::size_t i = 0; i < n; ++i)
        ready[i].store(0, std::memory_order_relaxed);
    std::atomic<std::size_t> next{0};
    std::atomic<uint32_t> taken{0}; // items taken so far (counts fit 32 bits)
    // Waits go through a mutex and condition variables: std::atomic's wait can miss
    // a notify in this standard library.
    std::mutex handover;
    std::condition_variable taken_changed, ready_changed;

    // Each item has one maker and one taker, ordered by its ready flag.
    const std::function<void()> work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= n)
                return;
            {
                std::unique_lock<std::mutex> lock(handover);
                taken_changed.wait(lock, [&] {
                    const uint32_t done = taken.load(std::memory_order_acquire);
                    return done == stopped || i < done + window;
                });
                if (taken.load(std::memory_order_acquire) == stopped)
                    return;
            }
            try {
                make(i, items[i]);
            } catch (...) {
                failures[i] = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(handover);
                ready[i].store(1, std::memory_order_release);
            }
            ready_changed.notify_one();
        }
    };

    std::exception_ptr failure;
    {
        const WorkerThreads helpers(workers, work);
        if (helpers.empty()) {
            try {
                one_by_one();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        for (std::size_t i = 0; i < n && !helpers.empty(); ++i) {
            {
                std::unique_lock<std::mutex> lock(handover);
                ready_changed.wait(lock, [&] { return ready[i].load(std::memory_order_acquire) != 0; });
            }
            failure = failures[i];
            if (!failure) {
                try {
                    take(i, items[i]);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            items[i] = Item{};
            {
                const std::lock_guard<std::mutex> lock(handover);
                taken.store(failure ? stopped : static_cast<uint32_t>(i + 1), std::memory_order_release);
            }
            taken_changed.notify_all();
            if (failure)
                break;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zentile
