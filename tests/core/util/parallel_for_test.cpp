#include "core/util/parallel_for.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zentile;

namespace {

struct ForCase
{
    const char *name;
    std::size_t n;
    unsigned threads;
};

const ForCase kForCases[] = {
    {"empty", 0, 4},
    {"one index", 1, 8},
    {"one thread", 100, 1},
    {"zero threads means one", 50, 0},
    {"more threads than indices", 3, 16},
    {"many indices", 10000, 8},
};

} // namespace

TEST(ParallelFor, EveryIndexRunsOnce)
{
    for (const ForCase &c : kForCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<int>> runs(c.n);
        parallel_for(c.n, c.threads, [&](std::size_t i) { runs[i].fetch_add(1); });
        for (std::size_t i = 0; i < c.n; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "index " << i;
    }
}

TEST(ParallelFor, LowestFailingIndexIsRethrownAfterEveryIndexRan)
{
    std::atomic<int> ran{0};
    try {
        parallel_for(64, 8, [&](std::size_t i) {
            ++ran;
            if (i == 40 || i == 7 || i == 63)
                throw std::runtime_error("index " + std::to_string(i));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "index 7");
    }
    EXPECT_EQ(ran.load(), 64);
}

TEST(ParallelFor, NestedCallsRunOnTheirOwnThread)
{
    std::mutex m;
    std::vector<bool> nested_alone;
    parallel_for(8, 4, [&](std::size_t) {
        const std::thread::id outer = std::this_thread::get_id();
        bool alone = true;
        parallel_for(16, 4, [&](std::size_t) { alone = alone && std::this_thread::get_id() == outer; });
        for_each_row_band(4096, 1 << 16,
                          [&](int, int) { alone = alone && std::this_thread::get_id() == outer; });
        const std::lock_guard lock(m);
        nested_alone.push_back(alone);
    });
    ASSERT_EQ(nested_alone.size(), 8u);
    for (bool alone : nested_alone)
        EXPECT_TRUE(alone);
}

TEST(ParallelFor, OneThreadBandsKeepsWorkOnTheCallingThread)
{
    const OneThreadBands hold;
    const std::thread::id me = std::this_thread::get_id();
    std::set<std::thread::id> seen;
    parallel_for(100, 8, [&](std::size_t) { seen.insert(std::this_thread::get_id()); });
    EXPECT_EQ(seen, std::set<std::thread::id>{me});
}

TEST(ForEachRowBand, BandsCoverEveryRowOnce)
{
    struct Case
    {
        const char *name;
        int rows;
        qint64 cost;
    };
    const Case cases[] = {
        {"no rows", 0, 1000},
        {"cheap rows: one band", 100, 1},
        {"a few expensive rows", 3, 1 << 20},
        {"many rows", 4099, 1 << 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<int>> hits(std::size_t(std::max(c.rows, 0)));
        std::atomic<int> calls{0};
        for_each_row_band(c.rows, c.cost, [&](int y0, int y1) {
            ++calls;
            ASSERT_LT(y0, y1);
            for (int y = y0; y < y1; ++y)
                hits[std::size_t(y)].fetch_add(1);
        });
        for (int y = 0; y < c.rows; ++y)
            ASSERT_EQ(hits[std::size_t(y)].load(), 1) << "row " << y;
        if (c.rows > 0 && qint64(c.rows) * c.cost < (1 << 16) * 2) {
            EXPECT_EQ(calls.load(), 1);
        }
    }
}

TEST(ParallelInOrder, ItemsAreTakenInOrderWithinTheWindow)
{
    for (const unsigned threads : {0u, 1u, 3u, 8u}) {
        for (const std::size_t window : {std::size_t(1), std::size_t(2), std::size_t(5)}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", window " + std::to_string(window));
            const std::size_t n = 200;
            std::atomic<std::size_t> taken{0};
            std::atomic<bool> beyond_window{false};
            std::vector<std::size_t> order;
            parallel_in_order<std::string>(
                n, threads, window,
                [&](std::size_t i, std::string &item) {
                    if (i >= taken.load() + window)
                        beyond_window = true;
                    item = std::to_string(i);
                },
                [&](std::size_t i, const std::string &item) {
                    EXPECT_EQ(item, std::to_string(i));
                    order.push_back(i);
                    ++taken;
                });
            ASSERT_EQ(order.size(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(order[i], i);
            EXPECT_FALSE(beyond_window.load());
        }
    }
}

TEST(ParallelInOrder, FailureStopsTheRestAndIsRethrown)
{
    struct Case
    {
        const char *name;
        bool in_make;
    };
    for (const Case c : {Case{"make throws", true}, Case{"take throws", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> order;
        try {
            parallel_in_order<int>(
                100, 4, 4,
                [&](std::size_t i, int &item) {
                    if (c.in_make && i == 10)
                        throw std::runtime_error("made 10");
                    item = int(i);
                },
                [&](std::size_t i, int item) {
                    if (!c.in_make && i == 10)
                        throw std::runtime_error("took 10");
                    EXPECT_EQ(std::size_t(item), i);
                    order.push_back(i);
                });
            FAIL() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.in_make ? "made 10" : "took 10");
        }
        ASSERT_EQ(order.size(), 10u);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
    }
}

// Every work of a WorkerThreads runs at once on a thread of its own, also when the
// threads of an earlier one are reused and when works start WorkerThreads of their
// own: works that wait for all the others end (queued works would wait forever).
TEST(ParallelFor, WorkerThreadsRunEveryWorkAtOnce)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        constexpr std::size_t kWorks = 6;
        std::atomic<std::size_t> arrived{0};
        std::atomic<int> inner{0};
        std::atomic<bool> all_met{true};
        const auto wait_for_all = [](std::atomic<std::size_t> &count, std::size_t n) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (count.load() < n && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            return count.load() >= n;
        };
        {
            const WorkerThreads threads(kWorks, [&] {
                ++arrived;
                if (!wait_for_all(arrived, kWorks))
                    all_met = false;
                std::atomic<std::size_t> nested{0};
                {
                    const WorkerThreads more(2, [&] {
                        ++nested;
                        if (!wait_for_all(nested, 2))
                            all_met = false;
                        ++inner;
                    });
                    EXPECT_EQ(more.size(), 2u);
                }
            });
            ASSERT_EQ(threads.size(), kWorks);
        }
        EXPECT_TRUE(all_met.load());
        EXPECT_EQ(inner.load(), int(2 * kWorks));
    }
}

// Low-priority works run below the caller, and the threads they ran on are never
// handed to ordinary works afterwards (their priority cannot be raised again).
TEST(ParallelFor, LowPriorityThreadsStayApartFromTheOthers)
{
    const auto nice_here = [] { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); };
    const int own = nice_here();
    std::mutex mutex;
    std::vector<int> low, normal;
    const auto note = [&](std::vector<int> &into) {
        const int n = nice_here();
        const std::lock_guard<std::mutex> lock(mutex);
        into.push_back(n);
    };
    std::size_t low_threads = 0, normal_threads = 0;
    for (int round = 0; round < 3; ++round) {
        {
            const WorkerThreads threads(
                4, [&] { note(low); }, ThreadPriority::Low);
            low_threads += threads.size();
        }
        {
            const WorkerThreads threads(8, [&] { note(normal); });
            normal_threads += threads.size();
        }
    }
    ASSERT_EQ(low.size(), low_threads);
    ASSERT_EQ(normal.size(), normal_threads);
    EXPECT_GT(low_threads, 0u);
    for (const int n : low)
        EXPECT_EQ(n, std::min(own + 10, 19));
    for (const int n : normal)
        EXPECT_EQ(n, own);
}
