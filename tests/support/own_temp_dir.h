#pragma once
// Each test process gets a temporary folder of its own (TMPDIR), so that files the
// program puts in its private temporary folder by fixed names (the box unwrap's
// remapped OBJ, preview masks) never meet those of a test running beside it.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>

#include <unistd.h>

namespace zentile::test {

class OwnTempDir
{
public:
    OwnTempDir()
    {
        _dir = QDir::tempPath() + QStringLiteral("/zentile-tests-") + QString::number(::getpid());
        QDir().mkpath(_dir);
        qputenv("TMPDIR", _dir.toLocal8Bit());
    }
    ~OwnTempDir() { QDir(_dir).removeRecursively(); }
    OwnTempDir(const OwnTempDir &) = delete;
    OwnTempDir &operator=(const OwnTempDir &) = delete;

private:
    QString _dir;
};

} // namespace zentile::test
