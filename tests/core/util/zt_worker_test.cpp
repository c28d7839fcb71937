#include "core/util/zt_worker.h"

#include "core/util/error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

using namespace zentile;

namespace {

struct Event
{
    QString kind;    // "progress", "finished" or "error"
    QString message; // progress or error text
    int percent = 0;
    QVariant value;
    bool on_gui_thread = false;
};

// Runs a worker to its end and records every signal as the GUI thread receives it.
std::vector<Event> run_worker(WorkerTarget target, QVariant *result = nullptr)
{
    std::vector<Event> events;
    QObject receiver;
    auto worker = std::make_unique<ZTWorker>(std::move(target));
    QThread *gui = QThread::currentThread();
    QObject::connect(worker.get(), &ZTWorker::progress, &receiver, [&](const QString &m, int p) {
        events.push_back({QStringLiteral("progress"), m, p, {}, QThread::currentThread() == gui});
    });
    QObject::connect(worker.get(), &ZTWorker::finished, &receiver, [&](const QVariant &v) {
        events.push_back({QStringLiteral("finished"), {}, 0, v, QThread::currentThread() == gui});
    });
    QObject::connect(worker.get(), &ZTWorker::error, &receiver, [&](const QString &m) {
        events.push_back({QStringLiteral("error"), m, 0, {}, QThread::currentThread() == gui});
    });
    worker->start();
    EXPECT_TRUE(worker->wait(30000));
    // Queued deliveries are pending on the GUI thread now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (result)
        *result = worker->result();
    return events;
}

} // namespace

TEST(ZTWorker, SignalsArriveInOrderOnTheGuiThread)
{
    QVariant result;
    const auto events = run_worker(
        [](const ProgressCallback &cb) {
            cb(QStringLiteral("one"), 5);
            cb(QStringLiteral("two"), -1);
            cb(QStringLiteral("three"), 100);
            return QVariant(QStringLiteral("/out/batch"));
        },
        &result);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].message, QStringLiteral("one"));
    EXPECT_EQ(events[0].percent, 5);
    EXPECT_EQ(events[1].message, QStringLiteral("two"));
    EXPECT_EQ(events[1].percent, -1);
    EXPECT_EQ(events[2].percent, 100);
    EXPECT_EQ(events[3].kind, QStringLiteral("finished"));
    EXPECT_EQ(events[3].value.toString(), QStringLiteral("/out/batch"));
    EXPECT_EQ(result.toString(), QStringLiteral("/out/batch"));
    for (const Event &e : events)
        EXPECT_TRUE(e.on_gui_thread) << e.kind.toStdString();
}

TEST(ZTWorker, ManyProgressMessagesKeepTheirOrderBeforeFinished)
{
    const auto events = run_worker([](const ProgressCallback &cb) {
        for (int i = 0; i < 500; ++i)
            cb(QString::number(i), i % 101);
        return QVariant(7);
    });
    ASSERT_EQ(events.size(), 501u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(events[i].kind, QStringLiteral("progress"));
        ASSERT_EQ(events[i].message, QString::number(i));
    }
    EXPECT_EQ(events.back().kind, QStringLiteral("finished"));
    EXPECT_EQ(events.back().value.toInt(), 7);
}

TEST(ZTWorker, TargetWithoutValueFinishesWithNone)
{
    QVariant result(1);
    const auto events = run_worker([](const ProgressCallback &) { return QVariant(); }, &result);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, QStringLiteral("finished"));
    EXPECT_FALSE(events[0].value.isValid());
    EXPECT_FALSE(result.isValid());
}

TEST(ZTWorker, FailureBecomesOneErrorAndNoFinished)
{
    struct Case
    {
        const char *name;
        WorkerTarget target;
        QString message;
    };
    const std::vector<Case> cases = {
        {"zentile error after progress",
         [](const ProgressCallback &cb) -> QVariant {
             cb(QStringLiteral("before"), 20);
             throw Error("cannot write /x/base.png");
         },
         QStringLiteral("cannot write /x/base.png")},
        {"standard exception with UTF-8",
         [](const ProgressCallback &) -> QVariant { throw std::runtime_error("d\xc3\xa9j\xc3\xa0"); },
         QStringLiteral("d\u00e9j\u00e0")},
        {"empty message", [](const ProgressCallback &) -> QVariant { throw std::runtime_error(""); },
         QString()},
        {"not an exception type", [](const ProgressCallback &) -> QVariant { throw 42; }, QString()},
        {"no target", WorkerTarget(), QStringLiteral("bad_function_call")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVariant result(1);
        const auto events = run_worker(c.target, &result);
        int errors = 0, finished = 0;
        for (const Event &e : events) {
            if (e.kind == QStringLiteral("error")) {
                ++errors;
                if (c.message == QStringLiteral("bad_function_call"))
                    EXPECT_FALSE(e.message.isEmpty());
                else
                    EXPECT_EQ(e.message, c.message);
            }
            finished += e.kind == QStringLiteral("finished");
        }
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(finished, 0);
        EXPECT_EQ(events.back().kind, QStringLiteral("error"));
        EXPECT_FALSE(result.isValid());
    }
}

TEST(ZTWorker, EmitProgressDefaultsToMessageOnly)
{
    std::vector<std::pair<QString, int>> seen;
    ZTWorker worker([](const ProgressCallback &) { return QVariant(); });
    QObject::connect(&worker, &ZTWorker::progress, [&](const QString &m, int p) { seen.emplace_back(m, p); });
    worker._emit_progress(QStringLiteral("message only"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].second, -1);
}

TEST(ZTWorker, DestroyingARunningWorkerWaitsForIt)
{
    std::atomic<bool> done{false};
    {
        ZTWorker worker([&](const ProgressCallback &) {
            QThread::msleep(200);
            done = true;
            return QVariant();
        });
        worker.start();
    }
    EXPECT_TRUE(done.load());
}

// Each product's 0..100 lands in its share of the run; -1 passes through.
TEST(ProgressConvention, BatchMappingTable)
{
    struct Case
    {
        int products;
        std::vector<std::vector<int>> expected; // per product: start, then 5, 20, 75, 85, 95
    };
    const std::vector<Case> cases = {
        {1, {{0, 5, 20, 75, 85, 95}}},
        {2, {{0, 2, 10, 37, 42, 47}, {50, 52, 60, 87, 92, 97}}},
        {3, {{0, 1, 6, 24, 28, 31}, {33, 34, 39, 57, 61, 64}, {66, 67, 72, 91, 94, 98}}},
    };
    const int own[] = {5, 20, 75, 85, 95};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.products);
        for (int i = 0; i < c.products; ++i) {
            const ProgressWindow w = progress_window(i, c.products);
            std::vector<int> got = {w.base};
            for (int p : own)
                got.push_back(map_progress(p, w));
            EXPECT_EQ(got, c.expected[i]) << "product " << i;
            EXPECT_EQ(map_progress(-1, w), -1);
            EXPECT_EQ(map_progress(100, w), w.next);
            EXPECT_EQ(map_progress(0, w), w.base);
        }
    }
}

TEST(ProgressConvention, WindowsAreComputedInDoubles)
{
    // i / n * 100 in doubles: 29 / 50 * 100 is 57.99999999999999, so 57.
    EXPECT_EQ(progress_window(29, 50).base, 57);
    EXPECT_EQ(progress_window(7, 7).base, 100);
    EXPECT_EQ(progress_window(1, 3).next, 66);
}

TEST(ProgressConvention, RelayPassesMessageOnlyThrough)
{
    std::vector<std::pair<QString, int>> seen;
    const ProgressCallback relay = relay_progress([&](const QString &m, int p) { seen.emplace_back(m, p); },
                                                  progress_window(1, 2));
    relay(QStringLiteral("a"), -1);
    relay(QStringLiteral("b"), 20);
    relay(QStringLiteral("c"), -7);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].second, -1);
    EXPECT_EQ(seen[1].second, 60);
    EXPECT_EQ(seen[2].second, -1);
    EXPECT_FALSE(relay_progress({}, {}));
}
