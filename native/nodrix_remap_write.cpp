// Writing the remapped OBJ: points, texture coordinates, normals, then the groups
// and faces in the file's order. The text is made in pieces on several threads and
// written in order as it comes, into a temporary file renamed over the output.

#include "nodrix_number_text.h"
#include "nodrix_obj_text.h"
#include "nodrix_parallel.h"
#include "nodrix_remap.h"

#include <charconv>
#include <fstream>

namespace nodrix {

namespace {

#if defined(_WIN32)
constexpr std::string_view newline = "\r\n";
#else
constexpr std::string_view newline = "\n";
#endif

// Text written through a pointer: room(n) gives space for n more characters, done()
// marks where the writing stopped.
class TextBuffer
{
public:
    explicit TextBuffer(std::string &text) : _text(text) { _text.clear(); }
    ~TextBuffer() { _text.resize(_used); }
    TextBuffer(const TextBuffer &) = delete;
    TextBuffer &operator=(const TextBuffer &) = delete;

    char *room(size_t n)
    {
        if (_text.size() < _used + n)
            _text.resize(std::max(_used + n, _text.size() * 2));
        return _text.data() + _used;
    }
    void done(const char *end) { _used = static_cast<size_t>(end - _text.data()); }

private:
    std::string &_text;
    size_t _used = 0;
};

char *put(char *p, std::string_view s)
{
    for (const char c : s)
        *p++ = c;
    return p;
}

char *put_int(char *p, long long v)
{
    return std::to_chars(p, p + 24, v).ptr;
}

template <size_t N>
void put_floats(TextBuffer &out, std::string_view tag, const std::array<float, N> &v)
{
    char *p = put(out.room(8 + N * (general6_capacity + 1) + 2), tag);
    for (size_t k = 0; k < N; ++k) {
        if (k > 0)
            *p++ = ' ';
        p = format_general6(p, v[k]);
    }
    out.done(put(p, newline));
}

void face_text(const ObjChunk &c, std::string &text)
{
    TextBuffer out(text);
    (void)out.room(c.text.size() + c.text.size() / 2);
    size_t face = 0;
    for_each_line(c.text, [&](std::string_view l) {
        if (starts_with(l, "g ") || starts_with(l, "usemtl ") || starts_with(l, "o ") || starts_with(l, "s ")) {
            out.done(put(put(out.room(l.size() + 2), l), newline));
        } else if (starts_with(l, "f ")) {
            const int64_t b = c.face_start[face], e = c.face_start[face + 1];
            char *p = out.room(1 + static_cast<size_t>(e - b) * 48 + 2);
            *p++ = 'f';
            // Relative numbers are written as absolute ones: every point and normal
            // stands before the first face in the output.
            for (int64_t i = b; i < e; ++i) {
                const size_t k = static_cast<size_t>(i);
                *p++ = ' ';
                p = put_int(p, static_cast<long long>(c.corners[k]) + 1);
                *p++ = '/';
                p = put_int(p, c.corner_vt[k]);
                if (c.corner_normal[k] >= 1) {
                    *p++ = '/';
                    p = put_int(p, c.corner_normal[k]);
                }
            }
            out.done(put(p, newline));
            ++face;
        }
    });
}

} // namespace

bool write_model(const char *outpath, const ObjModel &m, std::span<const std::array<float, 2>> vts,
                 unsigned threads)
{
    const std::filesystem::path target = utf8_path(outpath);
    std::filesystem::path partial = target;
    partial += ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;

    // Pieces: the comment, runs of point, texture and normal lines, one per chunk of faces.
    constexpr size_t run = size_t(1) << 15;
    const auto runs = [](size_t n) { return (n + run - 1) / run; };
    const size_t point_runs = runs(m.points.size()), vt_runs = runs(vts.size()),
                 normal_runs = runs(m.normals.size());
    const size_t first_vt = 1 + point_runs, first_normal = first_vt + vt_runs,
                 first_face = first_normal + normal_runs, pieces = first_face + m.chunks.size();
    const auto lines = [](TextBuffer &text, size_t r, size_t n, const auto &line) {
        const size_t e = std::min(n, (r + 1) * run);
        for (size_t i = r * run; i < e; ++i)
            line(text, i);
    };
    const auto make = [&](size_t i, std::string &text) {
        if (i == 0) {
            text = "# Zentile Smart UV Remapper (nodrix native engine)";
            text += newline;
        } else if (i < first_vt) {
            TextBuffer t(text);
            lines(t, i - 1, m.points.size(),
                  [&](TextBuffer &b, size_t k) { put_floats(b, "v ", m.points[k]); });
        } else if (i < first_normal) {
            TextBuffer t(text);
            lines(t, i - first_vt, vts.size(), [&](TextBuffer &b, size_t k) { put_floats(b, "vt ", vts[k]); });
        } else if (i < first_face) {
            TextBuffer t(text);
            lines(t, i - first_normal, m.normals.size(),
                  [&](TextBuffer &b, size_t k) { put_floats(b, "vn ", m.normals[k]); });
        } else {
            face_text(m.chunks[i - first_face], text);
        }
    };
    const auto discard = [&] {
        out.close();
        std::error_code ec;
        std::filesystem::remove(partial, ec);
    };
    bool failed = false;
    try {
        make_and_write_in_order(pieces, threads, make, [&](const std::string &text) {
            if (!out.write(text.data(), static_cast<std::streamsize>(text.size())))
                throw std::ios_base::failure("write");
        });
        out.close();
        failed = !out;
    } catch (const std::ios_base::failure &) {
        failed = true;
    } catch (...) {
        discard();
        throw;
    }
    std::error_code ec;
    if (!failed)
        std::filesystem::rename(partial, target, ec);
    if (failed || ec) {
        discard();
        return false; // a failed write loads the model unchanged, as an unwritable output does
    }
    return true;
}

} // namespace nodrix
