#pragma once
// Text files written whole or not at all: platform line breaks, a temporary file
// in the target's folder renamed into place, and the same-file guard of writers.

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace zentile {

// Writes all of data, retrying after a short write so that the failing write's own
// reason ("No space left on device") is the one given in *why. False on failure.
bool write_all(QFileDevice &file, const char *data, qint64 size, std::string *why = nullptr);

// "\r\n" on Windows, "\n" elsewhere.
[[nodiscard]] std::string_view platform_line_separator();

// The lines joined by sep, with sep after the last one when final_break.
[[nodiscard]] std::string join_lines(const std::vector<std::string> &lines, std::string_view sep,
                                     bool final_break);

// How write_file_atomic commits: flushed to the disk before the rename (files the
// user keeps), or only renamed into place (scratch files this program reads back,
// as AtomicTextWriter without sync_to_disk: whole or not at all, but not kept
// through a power cut).
enum class FileSync { ToDisk, RenameOnly };

// Writes bytes to path through a temporary file in the same folder renamed over
// path. Throws zentile::Error naming the file on failure; an old file stays as it was.
void write_file_atomic(const QString &path, std::string_view bytes, FileSync sync = FileSync::ToDisk);

// Copies from to to (permissions, access and modification times included), whole
// or not at all. Throws zentile::Error on failure; refuses when both name one file.
void copy_file_with_metadata(const QString &from, const QString &to);

// True when a and b name the same existing file (links and relative forms resolved).
[[nodiscard]] bool same_file(const QString &a, const QString &b);

// A text file streamed line by line, written under a temporary name and renamed
// into place by commit(). Dropping it uncommitted leaves no file and the old one as
// it was. Every call throws zentile::Error naming the file on failure.
// sync_to_disk false skips the flush to the disk before the rename (a scratch
// file read back at once): still whole or not at all, but not kept through a
// power cut.
class AtomicTextWriter
{
public:
    explicit AtomicTextWriter(const QString &path, bool sync_to_disk = true);
    ~AtomicTextWriter();
    AtomicTextWriter(const AtomicTextWriter &) = delete;
    AtomicTextWriter &operator=(const AtomicTextWriter &) = delete;

    // Writes text and the platform line separator.
    void write_line(std::string_view text);
    // Writes lines already joined, each with its separator.
    void write_lines(std::string_view lines);
    void commit();

private:
    void check(bool ok, const char *what);
    void _write(const char *data, std::size_t size);
    void discard();
    QFileDevice &file() { return _sync ? static_cast<QFileDevice &>(_saved) : _scratch; }

    QString _path;
    bool _sync;
    QSaveFile _saved; // flushed to the disk by commit()
    QFile _scratch;   // renamed without that flush
    bool _done = false;
    std::string _buffer;
};

} // namespace zentile
