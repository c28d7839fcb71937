#pragma once
// Reading Wavefront OBJ text: a line reader with universal line ends and the
// whole-model reader that feeds the scene and geometry writers.

#include "core/geometry/mesh.h"
#include "core/util/text.h"

#include <QFile>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentile {

// Reads a text file line by line as UTF-8 (undecodable bytes become U+FFFD);
// "\n", "\r\n" and a lone "\r" each end a line, and the line is given without it.
// A line longer than this fails the reading: no model needs it, and the words of a
// line are held in memory at once.
inline constexpr size_t max_obj_line_bytes = size_t(64) << 20;

class ObjLineReader
{
public:
    // Throws zentile::Error naming the file when it cannot be opened.
    explicit ObjLineReader(const QString &path);

    // The next line in line, or false at the end of the file. Throws zentile::Error
    // on a read failure or a line longer than max_obj_line_bytes.
    bool next(std::string &line);

    // Lines given so far.
    [[nodiscard]] size_t line_number() const { return _line; }

private:
    bool fill();
    void take_line(std::string &line, size_t end);

    QFile _file;
    std::string _chunk;
    size_t _pos = 0;  // start of the pending line
    size_t _scan = 0; // bytes before this hold no line end of the pending line
    size_t _line = 0;
    bool _eof = false;
};

// Resolves an OBJ element number (1-based, negative counting back from the last of
// count_so_far read) to a 0-based index. Throws zentile::Error when the text is not
// an integer, is 0, or counts back past the first element. The index is not checked
// against the end: elements may follow the face that names them.
[[nodiscard]] long long resolve_obj_index(std::string_view number, size_t count_so_far);

// A real of an OBJ line as Python's float() reads it. Throws zentile::Error for a
// word that is not a number, or whose value is not finite as a float (NaN, an
// infinity, or beyond the float range): meshes hold their coordinates as floats.
[[nodiscard]] double parse_obj_real(std::string_view word);
// True when v is finite and stays finite converted to float.
[[nodiscard]] bool finite_as_float(double v);
// Word i of a split line. Throws zentile::Error "list index out of range" past the end.
[[nodiscard]] std::string_view obj_word_at(const std::vector<std::string_view> &words, size_t i);

// Throws zentile::Error when a list of points, texture coordinates or face corners
// grew past what 32-bit indices address. Readers call it once per line.
void check_obj_count(size_t count, const char *what);

// The whole model (all groups) as mesh data. No value, with a "[PBR_v2]" console
// line, when the path is empty, the file is missing or unreadable, a number is bad,
// an index lies outside its list, or the file holds no face. Any thread.
[[nodiscard]] std::optional<MeshData> _parse_full_obj_for_usd(const QString &obj_path);

} // namespace zentile
