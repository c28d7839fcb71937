#include "core/geometry/obj_reader.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zentile {

namespace {

constexpr qint64 chunk_size = 1 << 16;

// Replaces undecodable UTF-8 by U+FFFD; valid text comes back unchanged.
void repair_utf8(std::string &line)
{
    bool ascii = true;
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        line = u8(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
}

// The first "\r" or "\n" at or after from (find_first_of tests each byte with a call).
size_t line_end(const std::string &text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r')
            return i;
    return std::string::npos;
}

void check_indices(const std::vector<int> &indices, size_t size, const char *what)
{
    for (const int i : indices) {
        if (i < 0 || static_cast<size_t>(i) >= size)
            throw Error(std::string(what) + " number " + std::to_string(static_cast<long long>(i) + 1) +
                        " lies past the last of " + std::to_string(size));
    }
}

} // namespace

double parse_obj_real(std::string_view word)
{
    const auto v = parse_double(word);
    if (!v)
        throw Error("could not convert string to float: '" + std::string(word) + "'");
    if (!finite_as_float(*v))
        throw Error("not a finite number as a float: '" + std::string(word) + "'");
    return *v;
}

bool finite_as_float(double v)
{
    // The halfway point between the largest float and the next power of two: at and
    // above it a conversion to float gives infinity.
    constexpr double overflow = 0x1.ffffffp127;
    return std::isfinite(v) && std::fabs(v) < overflow;
}

void check_obj_count(size_t count, const char *what)
{
    if (count > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw Error(std::string("more than ") + std::to_string(std::numeric_limits<int>::max()) + " " + what);
}

std::string_view obj_word_at(const std::vector<std::string_view> &words, size_t i)
{
    if (i >= words.size())
        throw Error("list index out of range");
    return words[i];
}

ObjLineReader::ObjLineReader(const QString &path) : _file(path)
{
    if (!_file.open(QIODevice::ReadOnly))
        throw Error("cannot read " + u8(path) + ": " + u8(_file.errorString()));
}

bool ObjLineReader::fill()
{
    if (_eof)
        return false;
    if (_pos > 0) {
        _chunk.erase(0, _pos);
        _scan -= _pos;
        _pos = 0;
    }
    const size_t old = _chunk.size();
    _chunk.resize(old + static_cast<size_t>(chunk_size));
    const qint64 n = _file.read(_chunk.data() + old, chunk_size);
    if (n < 0)
        throw Error("cannot read " + u8(_file.fileName()) + ": " + u8(_file.errorString()));
    _chunk.resize(old + static_cast<size_t>(n));
    if (n == 0)
        _eof = true;
    return n > 0;
}

bool ObjLineReader::next(std::string &line)
{
    for (;;) {
        // Only the bytes read since the last look are searched: a long line is
        // scanned once, whatever the number of reads it takes.
        const size_t end = line_end(_chunk, std::max(_scan, _pos));
        if (end != std::string::npos) {
            // "\r" as the last byte read may be the first half of "\r\n".
            if (_chunk[end] == '\r' && end + 1 == _chunk.size() && !_eof) {
                _scan = end;
                fill();
                continue;
            }
            take_line(line, end);
            _pos = end + 1;
            if (_chunk[end] == '\r' && _pos < _chunk.size() && _chunk[_pos] == '\n')
                ++_pos;
            _scan = _pos;
            return true;
        }
        _scan = _chunk.size();
        if (_scan - _pos > max_obj_line_bytes)
            throw Error("line " + std::to_string(_line + 1) + " is longer than " +
                        std::to_string(max_obj_line_bytes >> 20) + " MB");
        if (!fill()) {
            if (_pos >= _chunk.size())
                return false;
            take_line(line, _chunk.size());
            _pos = _scan = _chunk.size();
            return true;
        }
    }
}

void ObjLineReader::take_line(std::string &line, size_t end)
{
    if (end - _pos > max_obj_line_bytes)
        throw Error("line " + std::to_string(_line + 1) + " is longer than " +
                    std::to_string(max_obj_line_bytes >> 20) + " MB");
    ++_line;
    line.assign(_chunk, _pos, end - _pos);
    repair_utf8(line);
}

long long resolve_obj_index(std::string_view number, size_t count_so_far)
{
    const auto n = parse_int(number);
    if (!n)
        throw Error("invalid literal for int() with base 10: '" + std::string(number) + "'");
    if (*n == 0)
        throw Error("index 0 names no element");
    const long long idx = *n > 0 ? *n - 1 : static_cast<long long>(count_so_far) + *n;
    if (idx < 0)
        throw Error("index " + std::to_string(*n) + " counts back past the first of " +
                    std::to_string(count_so_far) + " read");
    if (idx > std::numeric_limits<int>::max())
        throw Error("index " + std::to_string(*n) + " is too large");
    return idx;
}

std::optional<MeshData> _parse_full_obj_for_usd(const QString &obj_path)
{
    if (obj_path.isEmpty() || !QFileInfo(obj_path).isFile())
        return std::nullopt;
    try {
        ObjLineReader reader(obj_path);
        MeshData mesh;
        std::vector<int> uv_indices;
        std::string raw;
        while (reader.next(raw)) {
            const std::string_view line = trim_blank(raw);
            if (line.empty() || line.front() == '#')
                continue;
            const auto words = split_words(line);
            const std::string_view key = words.front();
            if (key == "v") {
                mesh.points.push_back({parse_obj_real(obj_word_at(words, 1)),
                                       parse_obj_real(obj_word_at(words, 2)),
                                       parse_obj_real(obj_word_at(words, 3))});
                check_obj_count(mesh.points.size(), "points");
            } else if (key == "vt") {
                mesh.uvs.push_back(
                    {parse_obj_real(obj_word_at(words, 1)), parse_obj_real(obj_word_at(words, 2))});
                check_obj_count(mesh.uvs.size(), "texture coordinates");
            } else if (key == "f") {
                // a face without corners stays a face with none; the USD writers leave it out
                for (size_t i = 1; i < words.size(); ++i) {
                    const std::string_view w = words[i];
                    const size_t s1 = w.find('/');
                    const std::string_view vpart = w.substr(0, s1);
                    mesh.face_vertex_indices.push_back(
                        static_cast<int>(resolve_obj_index(vpart, mesh.points.size())));
                    if (s1 != std::string_view::npos) {
                        const std::string_view rest = w.substr(s1 + 1);
                        const std::string_view tpart = rest.substr(0, rest.find('/'));
                        if (!tpart.empty())
                            uv_indices.push_back(static_cast<int>(resolve_obj_index(tpart, mesh.uvs.size())));
                    }
                }
                mesh.face_vertex_counts.push_back(static_cast<int>(words.size() - 1));
                check_obj_count(mesh.face_vertex_indices.size(), "face corners");
            }
        }
        if (mesh.face_vertex_counts.empty())
            return std::nullopt;
        check_indices(mesh.face_vertex_indices, mesh.points.size(), "vertex");
        check_indices(uv_indices, mesh.uvs.size(), "texture");
        if (uv_indices.size() == mesh.face_vertex_indices.size())
            mesh.uv_indices = std::move(uv_indices);
        return mesh;
    } catch (const std::exception &e) {
        log_line("[PBR_v2]", std::string("_parse_full_obj_for_usd error: ") + e.what());
        return std::nullopt;
    }
}

} // namespace zentile
