// Reading the OBJ for the box unwrap: the file in one piece, parsed in chunks of
// whole lines side by side. A first pass counts each chunk's points and normals so
// that every chunk knows the numbers before it: relative corner numbers resolve
// against the whole file, as a reading from the start would resolve them.

#include "nodrix_internal.h"
#include "nodrix_obj_text.h"
#include "nodrix_parallel.h"
#include "nodrix_remap.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

namespace nodrix {

namespace {

// A word whose number is too large for a float (parse_float_word gives 0 for it).
bool out_of_float_range(std::string_view word)
{
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    double d = 0.0;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), d);
    if (r.ec == std::errc())
        return std::fabs(d) >= 0x1.ffffffp127;
    if (r.ec != std::errc::result_out_of_range)
        return false;
    // beyond the double range: too large unless the exponent is negative
    const size_t e = word.find_first_of("eE");
    return e == std::string_view::npos || e + 1 >= word.size() || word[e + 1] != '-';
}

std::array<float, 3> parse_triple(std::string_view rest)
{
    std::array<float, 3> v{0.0f, 0.0f, 0.0f};
    size_t n = 0;
    for_each_word(rest, [&](std::string_view w) {
        if (n < 3) {
            v[n] = parse_float_word(w);
            // NaN, infinities and numbers past the float range would spread through
            // the box and every texture coordinate.
            if (!std::isfinite(v[n]) || (v[n] == 0.0f && out_of_float_range(w)))
                throw Failure{NODRIX_E_VALUE, "apply_smart_uv_remapping: coordinate \"" + std::string(w) +
                                                  "\" is not a finite number"};
        }
        ++n;
    });
    return v;
}

void count_lines(ObjChunk &c)
{
    for_each_line(c.text, [&](std::string_view l) {
        if (starts_with(l, "v "))
            ++c.point_count;
        else if (starts_with(l, "vn "))
            ++c.normal_count;
    });
}

void parse_chunk(ObjChunk &c, ObjModel &m)
{
    size_t points_read = c.first_point, normals_read = c.first_normal;
    c.corners.reserve(c.text.size() / 8);
    c.corner_normal.reserve(c.text.size() / 8);
    for_each_line(c.text, [&](std::string_view l) {
        if (starts_with(l, "v ")) {
            m.points[points_read++] = parse_triple(l.substr(2));
        } else if (starts_with(l, "vn ")) {
            m.normals[normals_read++] = parse_triple(l.substr(3));
        } else if (starts_with(l, "f ")) {
            c.face_start.push_back(static_cast<int64_t>(c.corners.size()));
            for_each_word(l.substr(2), [&](std::string_view token) {
                const Corner k = split_corner(token);
                const int32_t v = parse_int(k.vertex);
                if (k.has_texture)
                    (void)parse_int(k.texture);
                int32_t n = k.has_normal ? parse_int(k.normal) : 0;
                // A negative number counts back from the last point read so far (OBJ
                // relative indices); one past the start stays negative and is refused.
                c.corners.push_back(
                    v < 0 ? static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(points_read) + v, -1))
                          : v - 1); // vertex 0 gives -1: refused later
                // Normals are written as absolute numbers; one counting back past the
                // start is dropped.
                if (n < 0)
                    n = static_cast<int32_t>(std::max<int64_t>(static_cast<int64_t>(normals_read) + n + 1, 0));
                c.corner_normal.push_back(n);
            });
        }
    });
    c.face_start.push_back(static_cast<int64_t>(c.corners.size()));
}

} // namespace

bool read_file(const char *path, std::string &text)
{
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in)
        return false;
    std::error_code ec;
    const auto size = std::filesystem::file_size(utf8_path(path), ec);
    if (!ec && size > 0) {
        text.resize(static_cast<size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
        text.resize(static_cast<size_t>(in.gcount()));
        in.clear();
    }
    // Whatever follows (a file still growing, or one without a known size).
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        text.append(chunk, static_cast<size_t>(in.gcount()));
    return true;
}

ObjModel read_model(std::string_view text, const RemapOptions &options)
{
    const unsigned threads = options.threads ? options.threads : default_threads();
    ObjModel m;
    for (std::string_view piece : split_at_lines(text, options.chunk_bytes)) {
        m.chunks.emplace_back();
        m.chunks.back().text = piece;
    }
    run_parallel(m.chunks.size(), threads, [&](size_t i) { count_lines(m.chunks[i]); });
    size_t points = 0, normals = 0;
    for (ObjChunk &c : m.chunks) {
        c.first_point = points;
        c.first_normal = normals;
        points += c.point_count;
        normals += c.normal_count;
    }
    m.points.resize(points);
    m.normals.resize(normals);
    // The whole file is read before a corner is checked: a number that is no integer
    // anywhere is reported before a vertex outside the points.
    run_parallel(m.chunks.size(), threads, [&](size_t i) { parse_chunk(m.chunks[i], m); });
    const int64_t n = static_cast<int64_t>(points);
    for (const ObjChunk &c : m.chunks) {
        m.face_count += c.face_count();
        m.corner_count += c.corners.size();
        for (const int32_t v : c.corners)
            if (v < 0 || v >= n)
                throw Failure{NODRIX_E_INDEX, "apply_smart_uv_remapping: face vertex " +
                                                  std::to_string(static_cast<long long>(v) + 1) +
                                                  " outside the " + std::to_string(n) + " points"};
    }
    return m;
}

} // namespace nodrix
