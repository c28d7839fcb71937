#pragma once
// The generic worker thread that runs one long operation off the GUI thread, and
// the progress convention shared by every producer and relay of progress.

#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>

namespace zentile {

// A progress callback: a message and a percent 0..100, or -1 when only the
// message changes (the bar keeps its value).
using ProgressCallback = std::function<void(const QString &message, int percent)>;

// The operation a worker runs. It receives the worker's progress callback
// (`progress_cb`) and returns its result (an invalid QVariant for none).
using WorkerTarget = std::function<QVariant(const ProgressCallback &progress_cb)>;

// The percent window [base, next] of job i of n in a run (n > 0): the int of
// i / n * 100 and (i + 1) / n * 100, computed in doubles.
struct ProgressWindow
{
    int base = 0;
    int next = 100;
};
[[nodiscard]] ProgressWindow progress_window(int i, int n);

// Maps a nested operation's percent into a window: a negative percent passes
// through as -1, any other p becomes base + int(p / 100 * (next - base)).
[[nodiscard]] int map_progress(int percent, const ProgressWindow &window);

// Wraps a callback so that every percent it receives is mapped into the window
// first. An empty callback gives an empty callback.
[[nodiscard]] ProgressCallback relay_progress(ProgressCallback to, ProgressWindow window);

class ZTWorker : public QThread
{
    Q_OBJECT

public:
    // Stores the target; nothing runs until start().
    explicit ZTWorker(WorkerTarget target, QObject *parent = nullptr);
    // Waits for a running body to return: a worker is never destroyed while it runs.
    ~ZTWorker() override;

    // What the target returned; invalid until it has returned.
    [[nodiscard]] QVariant result() const;

    // Emits progress(message, percent). The target's progress callback; callable
    // from any thread.
    void _emit_progress(const QString &message, int percent = -1);

signals:
    // Emitted each time the target calls its progress callback.
    void progress(const QString &message, int percent);
    // Emitted once, after the target returned normally, with its result.
    void finished(const QVariant &result);
    // Emitted once when the target failed, with the failure's message.
    void error(const QString &message);

protected:
    // The thread body: calls the target once; no exception leaves it.
    void run() override;

private:
    WorkerTarget _target;
    QVariant _result;
};

} // namespace zentile
