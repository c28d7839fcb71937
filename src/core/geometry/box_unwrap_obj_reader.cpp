// Reading the OBJ of the application's box unwrap in chunks side by side. A first
// pass counts each chunk's points and normals, so relative corner numbers resolve
// against the whole file.

#include "core/geometry/box_unwrap_obj.h"

#include "core/geometry/obj_reader.h"
#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zentile {

namespace {

// Calls fn for every line of text, the line feed removed and a carriage return before it.
template <class Fn>
void for_each_line(std::string_view all, Fn &&fn)
{
    while (!all.empty()) {
        const size_t nl = all.find('\n');
        std::string_view line = all.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos)
            break;
        all.remove_prefix(nl + 1);
    }
}

// A line as a message quotes it: at most 80 bytes of it.
std::string quoted(std::string_view line)
{
    return "\"" + std::string(line.substr(0, 80)) + (line.size() > 80 ? "...\"" : "\"");
}

std::array<double, 3> parse_triple(const std::vector<std::string_view> &words, std::string_view line)
{
    if (words.size() < 4)
        throw Error("UV_MAPPER: a coordinate is missing in " + quoted(line));
    std::array<double, 3> v{};
    for (int k = 0; k < 3; ++k) {
        const auto d = parse_double(words[static_cast<size_t>(k + 1)]);
        if (!d)
            throw Error("UV_MAPPER: not a number in " + quoted(line));
        if (!finite_as_float(*d))
            throw Error("UV_MAPPER: not a finite number in " + quoted(line));
        v[static_cast<size_t>(k)] = *d;
    }
    return v;
}

int parse_index(std::string_view text, std::string_view line)
{
    const auto n = parse_int(text);
    if (!n || *n < INT32_MIN + 1 || *n > INT32_MAX)
        throw Error("UV_MAPPER: not an index in " + quoted(line));
    return static_cast<int>(*n);
}

void count_lines(UnwrapObjChunk &c)
{
    for_each_line(c.text, [&](std::string_view l) {
        if (l.starts_with("v "))
            ++c.vertex_count;
        else if (l.starts_with("vn "))
            ++c.normal_count;
    });
}

void parse_chunk(UnwrapObjChunk &c, UnwrapObj &obj)
{
    size_t vertices_read = c.first_vertex, normals_read = c.first_normal;
    std::vector<std::string_view> words;
    c.corners.reserve(c.text.size() / 8);
    for_each_line(c.text, [&](std::string_view l) {
        if (l.starts_with("v ")) {
            split_words_into(l, words);
            obj.vertices[vertices_read++] = parse_triple(words, l);
        } else if (l.starts_with("vn ")) {
            split_words_into(l, words);
            obj.normals[normals_read++] = parse_triple(words, l);
        } else if (l.starts_with("f ")) {
            split_words_into(l, words);
            c.face_start.push_back(c.corners.size());
            for (size_t i = 1; i < words.size(); ++i) {
                // Negative numbers count back from the last point or normal read so
                // far (OBJ relative indices).
                const auto resolve = [](int number, size_t read_so_far) {
                    return number < 0 ? static_cast<int>(static_cast<long long>(read_so_far) + number)
                                      : number - 1;
                };
                std::string_view vs, ns;
                unwrap_slash_field(words[i], 0, vs);
                const int v = resolve(parse_index(vs, l), vertices_read);
                const int n = unwrap_slash_field(words[i], 2, ns) && !ns.empty()
                                  ? resolve(parse_index(ns, l), normals_read)
                                  : -1;
                c.corners.emplace_back(v, n);
            }
        }
    });
    c.face_start.push_back(c.corners.size());
}

// Pieces of text of about chunk_bytes, each ending after a line feed (the last one
// at the end of the text): chunks of whole lines.
std::vector<std::string_view> split_at_lines(std::string_view text, size_t chunk_bytes)
{
    chunk_bytes = std::max<size_t>(1, chunk_bytes);
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::min(text.size(), pos + std::min(chunk_bytes, text.size() - pos));
        const size_t nl = text.find('\n', end - 1);
        end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

} // namespace

bool unwrap_slash_field(std::string_view word, int i, std::string_view &field)
{
    size_t start = 0;
    for (int k = 0; k < i; ++k) {
        const size_t p = word.find('/', start);
        if (p == std::string_view::npos)
            return false;
        start = p + 1;
    }
    field = word.substr(start, word.find('/', start) - start);
    return true;
}

UnwrapObj read_unwrap_obj(std::string_view text, const UnwrapChunking &chunking)
{
    const unsigned threads = chunking.thread_count();
    UnwrapObj obj;
    for (std::string_view piece : split_at_lines(text, chunking.chunk_bytes)) {
        obj.chunks.emplace_back();
        obj.chunks.back().text = piece;
    }
    parallel_for(obj.chunks.size(), threads, [&](size_t i) { count_lines(obj.chunks[i]); });
    size_t vertices = 0, normals = 0;
    for (UnwrapObjChunk &c : obj.chunks) {
        c.first_vertex = vertices;
        c.first_normal = normals;
        vertices += c.vertex_count;
        normals += c.normal_count;
    }
    obj.vertices.resize(vertices);
    obj.normals.resize(normals);
    parallel_for(obj.chunks.size(), threads, [&](size_t i) { parse_chunk(obj.chunks[i], obj); });
    for (const UnwrapObjChunk &c : obj.chunks) {
        obj.face_count += c.face_count();
        obj.corner_count += c.corners.size();
    }
    return obj;
}

} // namespace zentile
