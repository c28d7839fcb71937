#pragma once
// Work split over a few threads of the engine's own (it keeps no pool: it holds no
// state between calls). Failures come back on the calling thread, the one of the
// lowest index first, so the result does not depend on timing.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nodrix {

// The threads a call uses when the caller does not say.
inline unsigned default_threads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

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
    const size_t helpers = std::min<size_t>(threads, n) > 0 ? std::min<size_t>(threads, n) - 1 : 0;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (size_t t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    } catch (...) {
        // No thread to be had: the ones started and this one do the work.
    }
    work();
    for (std::thread &th : pool)
        th.join();
    for (const std::exception_ptr &e : failures)
        if (e)
            std::rethrow_exception(e);
}

// Texts 0 .. n-1 made by make(i, text) on up to threads threads and handed to
// write(text) in order on the calling thread while later ones are made; at most
// window texts wait at once. A failure of make or write stops the rest and is
// rethrown once every thread has ended.
template <class Make, class Write>
void make_and_write_in_order(size_t n, unsigned threads, const Make &make, const Write &write)
{
    const size_t window = std::max<size_t>(2, size_t(threads) * 2);
    std::vector<std::string> texts(n);
    std::vector<char> ready(n, 0);
    std::vector<std::exception_ptr> failures(n);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;

    const auto work = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return stop || next >= n || next < written + window; });
                if (stop || next >= n)
                    return;
                i = next++;
            }
            std::string text;
            std::exception_ptr failure;
            try {
                make(i, text);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> l(lock);
                texts[i] = std::move(text);
                failures[i] = failure;
                ready[i] = 1;
            }
            changed.notify_all();
        }
    };

    const size_t helpers = std::min<size_t>(threads, n);
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    try {
        for (size_t t = 0; t < helpers; ++t)
            pool.emplace_back(work);
    } catch (...) {
    }
    std::exception_ptr failure;
    if (pool.empty()) {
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
    } else {
        for (size_t i = 0; i < n && !failure; ++i) {
            std::string text;
            {
                std::unique_lock<std::mutex> l(lock);
                changed.wait(l, [&] { return ready[i] != 0; });
                failure = failures[i];
                text = std::move(texts[i]);
            }
            if (!failure) {
                try {
                    write(text);
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            {
                std::lock_guard<std::mutex> l(lock);
                written = i + 1;
                stop = failure != nullptr;
            }
            changed.notify_all();
        }
        for (std::thread &th : pool)
            th.join();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nodrix
