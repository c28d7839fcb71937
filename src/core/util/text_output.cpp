#include "core/util/text_output.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zentile {

namespace {

// The buffered bytes reach the file once this many are pending.
constexpr size_t flush_size = 1 << 16;

std::filesystem::path fs_path(const QString &p)
{
    return std::filesystem::path(u8(p));
}

} // namespace

bool write_all(QFileDevice &file, const char *data, qint64 size, std::string *why)
{
    while (size > 0) {
        errno = 0;
        const qint64 written = file.write(data, size);
        if (written <= 0) {
            const int err = errno;
            if (why) {
                // Qt reports a write cut short without an error of its own
                if (file.error() != QFileDevice::NoError)
                    *why = u8(file.errorString());
                else
                    *why = err ? std::generic_category().message(err) : std::string("nothing written");
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

std::string_view platform_line_separator()
{
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

std::string join_lines(const std::vector<std::string> &lines, std::string_view sep, bool final_break)
{
    std::string out;
    size_t total = 0;
    for (const auto &l : lines)
        total += l.size() + sep.size();
    out.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (final_break || i + 1 < lines.size())
            out += sep;
    }
    return out;
}

void write_file_atomic(const QString &path, std::string_view bytes, FileSync sync)
{
    if (sync == FileSync::RenameOnly) {
        AtomicTextWriter scratch(path, false);
        scratch.write_lines(bytes);
        scratch.commit();
        return;
    }
    // Unbuffered: a buffered QSaveFile can commit a file cut short by a write that
    // failed part-way (a full disk, a file-size limit) without reporting it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error("cannot write " + u8(path) + ": " + u8(f.errorString()));
    std::string why;
    if (!write_all(f, bytes.data(), static_cast<qint64>(bytes.size()), &why)) {
        f.cancelWriting();
        throw Error("cannot write " + u8(path) + ": " + why);
    }
    if (!f.commit())
        throw Error("cannot write " + u8(path) + ": " + u8(f.errorString()));
}

bool same_file(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    std::error_code ec;
    const bool same = std::filesystem::equivalent(fs_path(a), fs_path(b), ec);
    return !ec && same;
}

void copy_file_with_metadata(const QString &from, const QString &to)
{
    if (same_file(from, to))
        throw Error("refusing to copy a file onto itself: " + u8(to));
    const QFileInfo target(to);
    const QString tmp = target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".part");
    QFile::remove(tmp);
    std::error_code ec;
    std::filesystem::copy_file(fs_path(from), fs_path(tmp), std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) {
        QFile::remove(tmp);
        throw Error("cannot copy " + u8(from) + " to " + u8(to) + ": " + ec.message());
    }
    const QFileInfo src(from);
    {
        QFile t(tmp);
        bool ok = t.open(QIODevice::ReadWrite);
        ok = ok && t.setPermissions(QFile(from).permissions());
        ok = ok && t.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
        ok = ok && t.setFileTime(src.lastRead(), QFileDevice::FileAccessTime);
        if (!ok) {
            t.close();
            QFile::remove(tmp);
            throw Error("cannot copy the metadata of " + u8(from) + " to " + u8(to));
        }
    }
    std::filesystem::rename(fs_path(tmp), fs_path(to), ec);
    if (ec) {
        QFile::remove(tmp);
        throw Error("cannot copy " + u8(from) + " to " + u8(to) + ": " + ec.message());
    }
}

AtomicTextWriter::AtomicTextWriter(const QString &path, bool sync_to_disk)
    : _path(path), _sync(sync_to_disk), _saved(path),
      _scratch(path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()) +
               QStringLiteral(".part"))
{
    // Unbuffered for the same reason as write_file_atomic; lines are batched in _buffer.
    check(file().open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered), "cannot write ");
}

AtomicTextWriter::~AtomicTextWriter()
{
    if (!_done)
        discard();
}

void AtomicTextWriter::write_line(std::string_view text)
{
    _buffer += text;
    _buffer += platform_line_separator();
    if (_buffer.size() >= flush_size) {
        _write(_buffer.data(), _buffer.size());
        _buffer.clear();
    }
}

void AtomicTextWriter::write_lines(std::string_view lines)
{
    if (_buffer.size() + lines.size() < flush_size) {
        _buffer += lines;
        return;
    }
    _write(_buffer.data(), _buffer.size());
    _buffer.clear();
    _write(lines.data(), lines.size());
}

void AtomicTextWriter::commit()
{
    _write(_buffer.data(), _buffer.size());
    _buffer.clear();
    if (_sync) {
        check(_saved.commit(), "cannot write ");
        _done = true;
        return;
    }
    _scratch.close();
    check(_scratch.error() == QFileDevice::NoError, "cannot write ");
    std::error_code ec;
    std::filesystem::rename(fs_path(_scratch.fileName()), fs_path(_path), ec);
    if (ec) {
        discard();
        throw Error("cannot write " + u8(_path) + ": " + ec.message());
    }
    _done = true;
}

void AtomicTextWriter::discard()
{
    _done = true;
    if (_sync) {
        _saved.cancelWriting();
    } else if (_scratch.isOpen() || _scratch.exists()) {
        _scratch.close();
        _scratch.remove();
    }
}

void AtomicTextWriter::_write(const char *data, std::size_t size)
{
    std::string why;
    if (write_all(file(), data, static_cast<qint64>(size), &why))
        return;
    discard();
    throw Error("cannot write " + u8(_path) + ": " + why);
}

void AtomicTextWriter::check(bool ok, const char *what)
{
    if (ok)
        return;
    const std::string msg = u8(file().errorString());
    discard();
    throw Error(what + u8(_path) + ": " + msg);
}

} // namespace zentile
