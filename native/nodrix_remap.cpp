// Box-unwrap UV remapping of an OBJ file in 32-bit floats: each face goes to the
// nearest side of the model's bounding box and gets texture coordinates inside the
// ROI assigned to that side; the result is written as a new OBJ file.

#include "nodrix_internal.h"
#include "nodrix_number_text.h"
#include "nodrix_ops.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace nodrix {

namespace {

#if defined(_WIN32)
constexpr std::string_view newline = "\r\n";
#else
constexpr std::string_view newline = "\n";
#endif

struct Roi
{
    float x = 0.5f, y = 0.5f, w = 0.001f, h = 0.001f;
    float cx = 0.0f, cy = 0.0f, ratio = 1.0f;
};

Roi make_roi(float x, float y, float w, float h)
{
    Roi r{x, y, w, h};
    r.cx = x + w * 0.5f;
    r.cy = y + h * 0.5f;
    r.ratio = h > 0.0f ? w / h : 1.0f;
    return r;
}

// Sides in alphabetical order: the order in which texture coordinates are made.
enum Side { Back, Bottom, Front, Left, Right, Top, SideCount };

struct Model
{
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> normals;
    std::vector<int32_t> corners;       // 0-based vertex index per corner
    std::vector<int64_t> face_start;    // per face, plus one past the end
};

// Text-to-integer as the standard conversion does it: optional sign and leading
// digits, the rest ignored; the messages are the engine's documented ones.
int32_t parse_int(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const size_t digits_start = i;
    long long value = 0;
    bool overflow = false;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        if (!overflow) {
            value = value * 10 + (field[i] - '0');
            if (value > static_cast<long long>(INT_MAX) + 1)
                overflow = true;
        }
        ++i;
    }
    if (i == digits_start)
        throw std::invalid_argument("invalid stoi argument");
    if (negative)
        value = -value;
    if (overflow || value > INT_MAX || value < INT_MIN)
        throw std::out_of_range("stoi argument out of range");
    return static_cast<int32_t>(value);
}

// A float at the start of the word, locale-free; a word that is no number gives 0.
float parse_float_word(std::string_view word)
{
    if (!word.empty() && word[0] == '+')
        word.remove_prefix(1);
    float v = 0.0f;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return 0.0f;
    return r.ec == std::errc() ? v : 0.0f;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// Calls fn for every white-space separated word of text.
template <class Fn>
void for_each_word(std::string_view text, Fn &&fn)
{
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !is_blank(text[i]))
            ++i;
        if (i > start)
            fn(text.substr(start, i - start));
    }
}

std::array<float, 3> parse_triple(std::string_view rest)
{
    std::array<float, 3> v{0.0f, 0.0f, 0.0f};
    size_t n = 0;
    for_each_word(rest, [&](std::string_view w) {
        if (n < 3)
            v[n] = parse_float_word(w);
        ++n;
    });
    return v;
}

struct Corner
{
    std::string_view vertex, texture, normal;
    bool has_texture = false, has_normal = false;
};

Corner split_corner(std::string_view token)
{
    Corner c;
    const size_t s1 = token.find('/');
    if (s1 == std::string_view::npos) {
        c.vertex = token;
        return c;
    }
    c.vertex = token.substr(0, s1);
    const size_t s2 = token.find('/', s1 + 1);
    if (s2 == std::string_view::npos) {
        c.texture = token.substr(s1 + 1);
    } else {
        c.texture = token.substr(s1 + 1, s2 - s1 - 1);
        c.normal = token.substr(s2 + 1);
    }
    c.has_texture = !c.texture.empty();
    c.has_normal = !c.normal.empty();
    return c;
}

std::filesystem::path utf8_path(const char *text)
{
    return std::filesystem::path(reinterpret_cast<const char8_t *>(text));
}

bool starts_with(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

// Calls fn for every line of text; a carriage return before the line feed is not
// part of the line, and a final line feed ends the last line.
template <class Fn>
void for_each_line(std::string_view text, Fn &&fn)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
}

// The whole file in memory, or no value when it cannot be opened.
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

void read_model(std::string_view text, Model &m)
{
    for_each_line(text, [&](std::string_view l) {
        if (starts_with(l, "v ")) {
            m.points.push_back(parse_triple(l.substr(2)));
        } else if (starts_with(l, "vn ")) {
            m.normals.push_back(parse_triple(l.substr(3)));
        } else if (starts_with(l, "f ")) {
            m.face_start.push_back(static_cast<int64_t>(m.corners.size()));
            for_each_word(l.substr(2), [&](std::string_view token) {
                const Corner c = split_corner(token);
                const int32_t v = parse_int(c.vertex);
                if (c.has_texture)
                    (void)parse_int(c.texture);
                if (c.has_normal)
                    (void)parse_int(c.normal);
                // A negative number counts back from the last point read so far (OBJ
                // relative indices); one past the start stays negative and is refused.
                m.corners.push_back(v < 0 ? static_cast<int32_t>(std::max<int64_t>(
                                                static_cast<int64_t>(m.points.size()) + v, -1))
                                          : v - 1);   // vertex 0 gives -1: refused below
            });
        }
    });
    m.face_start.push_back(static_cast<int64_t>(m.corners.size()));
    const int64_t n = static_cast<int64_t>(m.points.size());
    for (size_t i = 0; i < m.corners.size(); ++i)
        if (m.corners[i] < 0 || m.corners[i] >= n)
            throw Failure{NODRIX_E_INDEX, "apply_smart_uv_remapping: face vertex "
                                              + std::to_string(static_cast<long long>(m.corners[i]) + 1)
                                              + " outside the " + std::to_string(n) + " points"};
}

struct Layout
{
    std::vector<Roi> horizontal, top, bottom;
};

Layout lay_out(const std::vector<Roi> &rois)
{
    Layout l;
    const auto by_x = [](const Roi &a, const Roi &b) { return a.x < b.x; };
    const size_t n = rois.size();
    if (n <= 4) {
        l.horizontal = rois;
        std::stable_sort(l.horizontal.begin(), l.horizontal.end(), by_x);
        return l;
    }
    std::vector<Roi> by_cy = rois;
    std::stable_sort(by_cy.begin(), by_cy.end(), [](const Roi &a, const Roi &b) { return a.cy < b.cy; });
    const float median_y = by_cy[n / 2].cy;
    float band_height = 0.0f;
    for (const Roi &r : rois)
        if (r.h > band_height)
            band_height = r.h;
    band_height = 0.5f * band_height;
    for (const Roi &r : rois) {
        if (std::fabs(r.cy - median_y) < band_height)
            l.horizontal.push_back(r);
        else if (r.cy < median_y)
            l.top.push_back(r);
        else
            l.bottom.push_back(r);
    }
    if (l.horizontal.size() < 2) {
        l = Layout{};
        for (const Roi &r : rois) {
            if (r.ratio < 1.5f)
                l.horizontal.push_back(r);
            else if (r.cy < median_y)
                l.top.push_back(r);
            else
                l.bottom.push_back(r);
        }
    }
    std::stable_sort(l.horizontal.begin(), l.horizontal.end(), by_x);
    return l;
}

struct Assignment
{
    std::array<Roi, SideCount> roi;
    std::array<bool, SideCount> has{};

    void set(Side s, const Roi &r)
    {
        roi[s] = r;
        has[s] = true;
    }
};

Assignment assign(const Layout &l, float W, float H, float D, int32_t front_face_offset)
{
    const float fb_ratio = H > 0.0f ? W / H : 1.0f;
    const float lr_ratio = H > 0.0f ? D / H : 1.0f;
    std::vector<Roi> wide, narrow;
    for (const Roi &r : l.horizontal) {
        if (std::fabs(r.ratio - fb_ratio) <= std::fabs(r.ratio - lr_ratio))
            wide.push_back(r);
        else
            narrow.push_back(r);
    }
    const Side base[4] = {Front, Right, Back, Left};
    Side wrap[4] = {Front, Right, Back, Left};
    const int32_t r = front_face_offset % 4;   // the sign of the dividend: -1 stays -1
    if (r > 0)
        for (int i = 0; i < 4; ++i)
            wrap[i] = base[(i - r + 4) % 4];

    Assignment a;
    bool assigned = false;
    if (!wide.empty() && !narrow.empty()) {
        std::vector<Roi> tagged = wide;
        tagged.insert(tagged.end(), narrow.begin(), narrow.end());
        std::stable_sort(tagged.begin(), tagged.end(), [](const Roi &x, const Roi &y) { return x.x < y.x; });
        for (size_t i = 0; i < tagged.size() && i < 4; ++i)
            a.set(wrap[i], tagged[i]);
        assigned = !tagged.empty();
    } else if (wide.size() >= 2) {
        a.set(wrap[0], wide[0]);
        a.set(wrap[2], wide[1]);
        assigned = true;
    }
    if (!assigned)
        for (size_t i = 0; i < l.horizontal.size() && i < 4; ++i)
            a.set(wrap[i], l.horizontal[i]);
    if (!l.top.empty())
        a.set(Top, l.top[0]);
    if (!l.bottom.empty())
        a.set(Bottom, l.bottom[0]);
    for (size_t i = 4; i < l.horizontal.size(); ++i) {
        if (!a.has[Top])
            a.set(Top, l.horizontal[i]);
        else if (!a.has[Bottom])
            a.set(Bottom, l.horizontal[i]);
    }
    return a;
}

void append_int(std::string &out, long long v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void append_triple(std::string &out, const char *tag, const std::array<float, 3> &v)
{
    char buf[8 + 3 * general6_capacity + 2];
    char *p = buf;
    while (*tag)
        *p++ = *tag++;
    p = format_general6(p, v[0]);
    *p++ = ' ';
    p = format_general6(p, v[1]);
    *p++ = ' ';
    p = format_general6(p, v[2]);
    for (const char c : newline)
        *p++ = c;
    out.append(buf, p);
}

// Lines 0 .. n-1 made by line(text, i), on several threads in batches of batch
// lines, written in order through write.
template <class Line, class Write>
void write_lines(size_t n, const Line &line, const Write &write, size_t batch = size_t(1) << 15)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::string> parts(threads);
    for (size_t start = 0; start < n; start += batch * threads) {
        std::vector<std::thread> pool;
        std::vector<std::exception_ptr> failures(threads);
        for (unsigned t = 0; t < threads; ++t) {
            const size_t b = start + t * batch;
            if (b >= n)
                break;
            const size_t e = std::min(n, b + batch);
            const auto make = [&, t, b, e] {
                try {
                    parts[t].clear();
                    for (size_t i = b; i < e; ++i)
                        line(parts[t], i);
                } catch (...) {
                    failures[t] = std::current_exception();
                }
            };
            if (t == 0 || b + batch >= n)
                make();   // the calling thread takes the first and the last batch
            else
                pool.emplace_back(make);
        }
        for (std::thread &th : pool)
            th.join();
        for (unsigned t = 0; t < threads && start + t * batch < n; ++t) {
            if (failures[t])
                std::rethrow_exception(failures[t]);
            write(parts[t]);
        }
    }
}

bool same_file(const char *a, const char *b)
{
    const std::filesystem::path pa = utf8_path(a);
    const std::filesystem::path pb = utf8_path(b);
    std::error_code ec;
    if (std::filesystem::equivalent(pa, pb, ec))
        return true;
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(pa, ea);
    const auto cb = std::filesystem::weakly_canonical(pb, eb);
    return !ea && !eb && ca == cb;
}

int32_t remap(const char *filepath, const char *outpath, const nodrix_array &rects,
              int32_t front_face_offset)
{
    if (rows(rects) == 0)
        return 0;
    std::string text;
    if (!read_file(filepath, text))
        return 0;
    Model m;
    read_model(text, m);
    const size_t face_count = m.face_start.size() - 1;
    if (face_count == 0)
        return 0;
    if (same_file(filepath, outpath))
        throw Failure{NODRIX_E_VALUE, "apply_smart_uv_remapping: outpath names the input file"};

    float lo[3] = {1e9f, 1e9f, 1e9f};
    float hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto &p : m.points)
        for (int k = 0; k < 3; ++k) {
            if (p[k] < lo[k])
                lo[k] = p[k];
            if (p[k] > hi[k])
                hi[k] = p[k];
        }
    const float W = hi[0] - lo[0], H = hi[1] - lo[1], D = hi[2] - lo[2];

    std::vector<Roi> rois;
    for (int64_t i = 0; i < rows(rects); ++i)
        rois.push_back(make_roi(f32_at(rects, i, 0), f32_at(rects, i, 1), f32_at(rects, i, 2),
                                f32_at(rects, i, 3)));
    const Assignment a = assign(lay_out(rois), W, H, D, front_face_offset);

    // Nearest box plane per face; the first least distance wins.
    std::vector<uint8_t> side_of(face_count);
    for (size_t f = 0; f < face_count; ++f) {
        const int64_t b = m.face_start[f], e = m.face_start[f + 1];
        float c[3] = {0.0f, 0.0f, 0.0f};
        for (int64_t i = b; i < e; ++i)
            for (int k = 0; k < 3; ++k)
                c[k] += m.points[static_cast<size_t>(m.corners[static_cast<size_t>(i)])][k];
        const float k = static_cast<float>(e - b);
        for (float &v : c)
            v = v / k;
        const float dist[6] = {c[0] - lo[0], hi[0] - c[0], c[1] - lo[1],
                               hi[1] - c[1], c[2] - lo[2], hi[2] - c[2]};
        const Side order[6] = {Left, Right, Bottom, Top, Back, Front};
        int best = 0;
        for (int s = 1; s < 6; ++s)
            if (dist[s] < dist[best])
                best = s;
        side_of[f] = static_cast<uint8_t>(order[best]);
    }

    // Texture coordinates side by side, alphabetically, faces in file order.
    std::vector<std::array<float, 2>> vts;
    vts.reserve(m.corners.size());
    std::vector<int64_t> corner_vt(m.corners.size(), 0);
    for (int s = 0; s < SideCount; ++s) {
        const Side side = static_cast<Side>(s);
        const Roi roi = a.has[side] ? a.roi[side] : Roi{};
        float fw = (side == Left || side == Right) ? D : W;
        float fh = (side == Top || side == Bottom) ? D : H;
        if (fw <= 0.0001f)
            fw = 0.0001f;
        if (fh <= 0.0001f)
            fh = 0.0001f;
        for (size_t f = 0; f < face_count; ++f) {
            if (side_of[f] != s)
                continue;
            for (int64_t i = m.face_start[f]; i < m.face_start[f + 1]; ++i) {
                const auto &p = m.points[static_cast<size_t>(m.corners[static_cast<size_t>(i)])];
                float lx = 0.0f, ly = 0.0f;
                switch (side) {
                case Front: lx = p[0] - lo[0]; ly = p[1] - lo[1]; break;
                case Back: lx = hi[0] - p[0]; ly = p[1] - lo[1]; break;
                case Right: lx = hi[2] - p[2]; ly = p[1] - lo[1]; break;
                case Left: lx = p[2] - lo[2]; ly = p[1] - lo[1]; break;
                case Top: lx = p[0] - lo[0]; ly = hi[2] - p[2]; break;
                case Bottom: lx = p[0] - lo[0]; ly = p[2] - lo[2]; break;
                default: break;
                }
                const float un = std::clamp(lx / fw, 0.0f, 1.0f);
                const float vn = std::clamp(ly / fh, 0.0f, 1.0f);
                const float u = roi.x + un * roi.w;
                const float v = 1.0f - (roi.y + (1.0f - vn) * roi.h);
                vts.push_back({u, v});
                corner_vt[static_cast<size_t>(i)] = static_cast<int64_t>(vts.size());
            }
        }
    }

    std::ofstream out(utf8_path(outpath), std::ios::binary | std::ios::trunc);
    if (!out)
        return 0;
    // Every section is made in large pieces side by side and written in order.
    out << "# Zentile Smart UV Remapper (nodrix native engine)" << newline;
    const auto write = [&](const std::string &lines) {
        out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    };
    write_lines(m.points.size(), [&](std::string &lines, size_t i) { append_triple(lines, "v ", m.points[i]); },
                write);
    write_lines(
        vts.size(),
        [&](std::string &lines, size_t i) {
            char line[8 + 2 * general6_capacity + 2];
            char *e = line;
            *e++ = 'v';
            *e++ = 't';
            *e++ = ' ';
            e = format_general6(e, vts[i][0]);
            *e++ = ' ';
            e = format_general6(e, vts[i][1]);
            for (const char c : newline)
                *e++ = c;
            lines.append(line, e);
        },
        write);
    write_lines(m.normals.size(), [&](std::string &lines, size_t i) { append_triple(lines, "vn ", m.normals[i]); },
                write);

    // The faces again from the text read above: the same corners in the same order,
    // in pieces of whole lines made side by side. Each piece starts at a known face
    // and count of normals read.
    struct Piece
    {
        std::string_view text;
        size_t face = 0;
        int64_t normals_read = 0;
    };
    std::vector<Piece> pieces;
    {
        constexpr size_t piece_size = size_t(1) << 20;
        const std::string_view all = text;
        Piece next;
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = std::min(all.size(), pos + piece_size);
            const size_t nl = all.find('\n', end > 0 ? end - 1 : 0);
            end = nl == std::string_view::npos ? all.size() : nl + 1;
            next.text = all.substr(pos, end - pos);
            pieces.push_back(next);
            for_each_line(next.text, [&](std::string_view l) {
                if (starts_with(l, "vn "))
                    ++next.normals_read;
                else if (starts_with(l, "f "))
                    ++next.face;
            });
            pos = end;
        }
    }
    const auto face_lines = [&](std::string &lines, size_t p) {
        size_t face = pieces[p].face;
        int64_t normals_read = pieces[p].normals_read;
        for_each_line(pieces[p].text, [&](std::string_view l) {
            if (starts_with(l, "vn "))
                ++normals_read;
            if (starts_with(l, "g ") || starts_with(l, "usemtl ") || starts_with(l, "o ") || starts_with(l, "s ")) {
                lines += l;
                lines += newline;
            } else if (starts_with(l, "f ")) {
                lines += 'f';
                const int64_t b = m.face_start[face];
                int64_t i = 0;
                for_each_word(l.substr(2), [&](std::string_view token) {
                    const Corner c = split_corner(token);
                    // Relative numbers are written as absolute ones: every point and
                    // normal stands before the first face in the output.
                    const int32_t av = m.corners[static_cast<size_t>(b + i)] + 1;
                    int32_t cv = c.has_normal ? parse_int(c.normal) : 0;
                    if (cv < 0)
                        cv = static_cast<int32_t>(std::max<int64_t>(normals_read + cv + 1, 0));
                    lines += ' ';
                    append_int(lines, av);
                    lines += '/';
                    append_int(lines, corner_vt[static_cast<size_t>(b + i)]);
                    if (cv >= 1) {
                        lines += '/';
                        append_int(lines, cv);
                    }
                    ++i;
                });
                lines += newline;
                ++face;
            }
        });
    };
    write_lines(pieces.size(), face_lines, write, 1);
    out.close();
    if (!out) {
        std::error_code ec;
        std::filesystem::remove(utf8_path(outpath), ec);
        return 0;   // a failed write loads the model unchanged, as an unwritable output does
    }
    return 1;
}

} // namespace

int32_t apply_smart_uv_remapping(const char *filepath, const char *outpath,
                                 const nodrix_array *multi_roi_rects, int32_t front_face_offset,
                                 int32_t *result_is_outpath, char *message,
                                 size_t message_capacity) noexcept
{
    return guarded(message, message_capacity, [&] {
        if (!filepath || !outpath || !result_is_outpath)
            throw Failure{NODRIX_E_TYPE,
                          "apply_smart_uv_remapping(): incompatible function arguments. The following "
                          "argument types are supported:\n    1. (filepath: str, outpath: str, "
                          "multi_roi_rects: float32 array, 2 dimensions, front_face_offset: int = 0) "
                          "-> str\n\nInvoked with: a missing text or result"};
        *result_is_outpath = 0;
        const ArraySpec rois{"multi_roi_rects", multi_roi_rects, NODRIX_FLOAT32, 2};
        check_arrays("apply_smart_uv_remapping", {rois}, "filepath: str, outpath: str, front_face_offset: int",
                     "filepath, outpath, front_face_offset");
        check_row_width(rois, 4);
        *result_is_outpath = remap(filepath, outpath, *multi_roi_rects, front_face_offset);
    });
}

} // namespace nodrix
