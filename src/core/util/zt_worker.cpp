#include "core/util/zt_worker.h"

#include "core/util/log.h"

#include <cstdio>
#include <exception>

namespace zentile {

ProgressWindow progress_window(int i, int n)
{
    if (n <= 0)
        return {};
    const double nd = n;
    return {static_cast<int>(i / nd * 100.0), static_cast<int>((i + 1) / nd * 100.0)};
}

int map_progress(int percent, const ProgressWindow &window)
{
    if (percent < 0)
        return -1;
    return window.base + static_cast<int>(percent / 100.0 * (window.next - window.base));
}

ProgressCallback relay_progress(ProgressCallback to, ProgressWindow window)
{
    if (!to)
        return {};
    return [to = std::move(to), window](const QString &message, int percent) {
        to(message, map_progress(percent, window));
    };
}

ZTWorker::ZTWorker(WorkerTarget target, QObject *parent) : QThread(parent), _target(std::move(target)) {}

ZTWorker::~ZTWorker()
{
    wait();
}

QVariant ZTWorker::result() const
{
    return _result;
}

void ZTWorker::_emit_progress(const QString &message, int percent)
{
    emit progress(message, percent);
}

void ZTWorker::run()
{
    QString failure;
    bool failed = false;
    try {
        if (!_target)
            throw std::bad_function_call();
        const ProgressCallback progress_cb = [this](const QString &message, int percent) {
            _emit_progress(message, percent);
        };
        QVariant value = _target(progress_cb);
        _result = value;
        emit finished(value);
        return;
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
        std::fprintf(stderr, "ZTWorker: %s: %s\n", exception_type_name(e).c_str(), e.what());
    } catch (...) {
        failed = true;
        std::fprintf(stderr, "ZTWorker: unknown failure\n");
    }
    if (!failed)
        return;
    try {
        emit error(failure);
    } catch (...) {
        // A directly connected slot that throws must not end the process.
        std::fprintf(stderr, "ZTWorker: a slot of error() failed\n");
    }
}

} // namespace zentile
