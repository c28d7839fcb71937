#pragma once
// Work split over a few threads of the caller's own (no pool: the engine keeps no
// state between calls, and a pool's threads do not survive the fork of the
// application's helpers). Header-only, shared by the engine and the application's
// box unwrap. Failures come back on the calling thread, the one of the lowest index
// first, so the result does not depend on timing.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nodrix {

// The threads a call uses when the caller does not say.
inline unsigned default_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

// Pieces of text of about chunk_bytes, each ending after a line feed (the last one
// at the end of the text): chunks of whole lines.
inline std::vector<std::string_view> split_at_lines(std::string_view text, size_t chunk_bytes)
{
    chunk_bytes = std::max<size_t>(1, chunk_bytes);
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(text.size(), pos + std::min(chunk_bytes, text.size() - pos));
        const size_t nl = text.find('\n', end - 1);
        end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

// Up to count threads running work, joined when the object goes. Fewer (none) when
// the system has no more to give: the caller's own thread still does the work.
class Helpers
{
public:
    template <class Work>
    Helpers(size_t count, const Work &work)
    {
        try {
            _threads.reserve(count);
            for (size_t t = 0; t < count; ++t)
                _threads.emplace_back(work);
        } catch (...) {
        }
    }
    ~Helpers()
    {
        for (std::thread &t : _threads)
            t.join();
    }
    Helpers(const Helpers &) = delete;
    Helpers &operator=(const Helpers &) = delete;

    [[nodiscard]] bool empty() const { return _threads.empty(); }

private:
    std::vector<std::thread> _threads;
};

// Calls fn(i) for every i in 0 .. n-1 on up to threads threads (the calling thread
// is one of them). Every index runs; the failure of the lowest index is rethrown.
template <class Fn>
void run_parallel(size_t n, unsigned threads, const Fn &fn)
{
    std::vector<std::exception_ptr> failures(n);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < n; i = next++) {
            try {
                fn(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    {
        const Helpers helpers(std::min<size_t>(threads, n) > 1 ? std::min<size_t>(threads, n) - 1 : 0, work);
        work();
    }
    for (const std::exception_ptr &e : failures)
        if (e)
            std::rethrow_exception(e);
}

// Texts 0 .. n-1 made by make(i, text) on up to threads threads and handed to
// write(text) in order on the calling thread while later ones are made; at most
// 2 * threads texts wait at once. A failure of make or write stops the rest and is
// rethrown once every thread has ended. Each text has one maker and one reader,
// ordered by its ready flag.
template <class Make, class Write>
void make_and_write_in_order(size_t n, unsigned threads, const Make &make, const Write &write)
{
    constexpr uint32_t stopped = UINT32_MAX; // in written: no more texts wanted
    const size_t window = std::max<size_t>(2, size_t(threads) * 2);
    std::vector<std::string> texts(n);
    std::vector<std::exception_ptr> failures(n);
    const std::unique_ptr<std::atomic<uint32_t>[]> ready(new std::atomic<uint32_t>[n]);
    for (size_t i = 0; i < n; ++i)
        ready[i].store(0, std::memory_order_relaxed);
    std::atomic<size_t> next{0};
    std::atomic<uint32_t> written{0}; // texts written so far (pieces fit 32 bits)
    // Waits go through a mutex and condition variables: std::atomic's wait can miss
    // a notify in this standard library.
    std::mutex handover;
    std::condition_variable written_changed, ready_changed;

    const auto work = [&] {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= n)
                return;
            {
                std::unique_lock<std::mutex> lock(handover);
                written_changed.wait(lock, [&] {
                    const uint32_t done = written.load(std::memory_order_acquire);
                    return done == stopped || i < done + window;
                });
                if (written.load(std::memory_order_acquire) == stopped)
                    return;
            }
            try {
                make(i, texts[i]);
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
        const Helpers helpers(std::min<size_t>(std::max(threads, 1u), n), work);
        if (helpers.empty()) {
            // No helper thread: make and write one after another.
            try {
                for (size_t i = 0; i < n; ++i) {
                    std::string text;
                    make(i, text);
                    write(text);
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        for (size_t i = 0; i < n && !helpers.empty(); ++i) {
            {
                std::unique_lock<std::mutex> lock(handover);
                ready_changed.wait(lock, [&] { return ready[i].load(std::memory_order_acquire) != 0; });
            }
            failure = failures[i];
            if (!failure) {
                try {
                    write(texts[i]);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            std::string().swap(texts[i]);
            {
                const std::lock_guard<std::mutex> lock(handover);
                written.store(failure ? stopped : static_cast<uint32_t>(i + 1), std::memory_order_release);
            }
            written_changed.notify_all();
            if (failure)
                break;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nodrix
