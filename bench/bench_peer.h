#pragma once
// A peer program in a child process (PyMuPDF, Pillow, tinyusdz through node) that
// cannot share the benchmark's process: started once, it prints "ready", then runs
// one measurement per line it reads and answers with one line, so that its runs go
// in turn with ours, round by round.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zentile::bench {

class Peer
{
public:
    Peer(const QString &program, const QStringList &args)
    {
        _p.start(program, args);
        _ok = _p.waitForStarted(30000) && line(600000) == "ready";
    }
    ~Peer()
    {
        _p.closeWriteChannel();
        if (!_p.waitForFinished(30000))
            _p.kill();
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    [[nodiscard]] bool ok() const { return _ok; }
    // What the peer printed on its standard error so far (why it failed).
    [[nodiscard]] QByteArray errors() { return _p.readAllStandardError(); }

    // One run: the request sent, the peer's answer (empty when it failed).
    QByteArray run(const QByteArray &request = {}, int timeout_ms = 1800000)
    {
        if (!_ok)
            return {};
        _p.write(request + '\n');
        const QByteArray answer = line(timeout_ms);
        _ok = !answer.isEmpty();
        return answer;
    }

private:
    QByteArray line(int timeout_ms)
    {
        while (!_p.canReadLine())
            if (!_p.waitForReadyRead(timeout_ms))
                return {};
        return _p.readLine().trimmed();
    }

    QProcess _p;
    bool _ok = false;
};

} // namespace zentile::bench
