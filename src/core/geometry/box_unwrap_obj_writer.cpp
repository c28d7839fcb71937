// Writing the OBJ of the application's box unwrap: the text made in pieces on
// several threads and written in order as it comes, whole or not at all.

#include "core/geometry/box_unwrap_obj.h"
#include "core/geometry/mesh.h"

#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <string>

namespace zentile {

namespace {

const std::string_view newline = platform_line_separator();

void append_int(std::string &text, int v)
{
    char number[16];
    text.append(number, std::to_chars(number, number + sizeof number, v).ptr);
}

void face_text(const UnwrapObjChunk &c, std::string &text)
{
    text.reserve(c.text.size() + c.text.size() / 2);
    std::vector<std::string_view> words;
    size_t face = 0;
    std::string_view all = c.text;
    while (!all.empty()) {
        const size_t nl = all.find('\n');
        std::string_view l = all.substr(0, nl);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        if (l.starts_with("g ") || l.starts_with("usemtl ") || l.starts_with("o ")) {
            text += l;
            text += newline;
        } else if (l.starts_with("f ")) {
            text += 'f';
            split_words_into(l, words);
            const size_t first = c.face_start[face];
            for (size_t i = 1; i < words.size(); ++i) {
                // Relative numbers become absolute: every point and normal stands
                // before the first face in the output.
                const std::pair<int, int> &corner = c.corners[first + i - 1];
                const int vt = c.corner_vt[first + i - 1];
                std::string_view vs, ns;
                unwrap_slash_field(words[i], 0, vs);
                unwrap_slash_field(words[i], 2, ns);
                text += ' ';
                if (vs.starts_with("-"))
                    append_int(text, corner.first + 1);
                else
                    text += vs;
                text += '/';
                append_int(text, vt);
                if (!ns.empty()) {
                    text += '/';
                    if (ns.starts_with("-"))
                        append_int(text, corner.second + 1);
                    else
                        text += ns;
                }
            }
            text += newline;
            ++face;
        }
        if (nl == std::string_view::npos)
            break;
        all.remove_prefix(nl + 1);
    }
}

} // namespace

namespace {

// A number as the written text gives it back to a reader (a double, then a float).
// Text of up to 15 digits is the integer of its digits over 10^decimals, which one
// correctly rounded division gives exactly as a reader's parse does.
float as_read(const char *begin, const char *end)
{
    const char *p = begin;
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    long long n = 0;
    int digits = 0, decimals = -1;
    for (; p != end; ++p) {
        if (*p == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (*p < '0' || *p > '9' || ++digits > 15)
            return static_cast<float>(
                parse_double(std::string_view(begin, static_cast<size_t>(end - begin))).value_or(0.0));
        n = n * 10 + (*p - '0');
        if (decimals >= 0)
            ++decimals;
    }
    static constexpr double scale[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double v = static_cast<double>(n) / scale[decimals < 0 ? 0 : decimals];
    return static_cast<float>(negative ? -v : v);
}

} // namespace

void write_unwrap_obj(const QString &in_path, const QString &out_path, const UnwrapObj &obj,
                      std::span<const std::array<double, 2>> vts, unsigned threads, UnwrapMesh *written)
{
    if (QFileInfo(in_path).canonicalFilePath() == QFileInfo(out_path).canonicalFilePath() &&
        QFileInfo::exists(out_path))
        throw Error("UV_MAPPER: the output would overwrite the input " + u8(in_path));
    try {
        // A scratch file the viewport loads at once: no flush to the disk before the rename.
        AtomicTextWriter out(out_path, false);
        out.write_line("# Zentile Smart UV Remapper");
        // Pieces: runs of point, texture and normal lines, then one per chunk of faces.
        constexpr size_t run = size_t(1) << 15;
        const auto runs = [](size_t n) { return (n + run - 1) / run; };
        const size_t first_vt = runs(obj.vertices.size()), first_normal = first_vt + runs(vts.size()),
                     first_face = first_normal + runs(obj.normals.size()),
                     pieces = first_face + obj.chunks.size();
        if (written) {
            written->clear();
            written->points.resize(obj.vertices.size());
            written->uvs.resize(vts.size());
        }
        // Each line made in a buffer of its own and appended once.
        const auto triple = [](std::string &text, std::string_view lead, const std::array<double, 3> &v,
                               Point3f *as_written) {
            char line[8 + 3 * (fixed_text_capacity + 1)];
            char *p = std::copy(lead.begin(), lead.end(), line);
            for (size_t k = 0; k < 3; ++k) {
                *p++ = ' ';
                char *const start = p;
                p = write_fixed(p, v[k], 6);
                if (as_written)
                    (*as_written)[k] = as_read(start, p);
            }
            p = std::copy(newline.begin(), newline.end(), p);
            text.append(line, p);
        };
        const auto lines = [](std::string &text, size_t r, size_t n, const auto &line) {
            const size_t e = std::min(n, (r + 1) * run);
            text.reserve((e - r * run) * 40);
            for (size_t i = r * run; i < e; ++i)
                line(text, i);
        };
        const auto make = [&](size_t i, std::string &text) {
            if (i < first_vt) {
                lines(text, i, obj.vertices.size(), [&](std::string &t, size_t k) {
                    triple(t, "v", obj.vertices[k], written ? &written->points[k] : nullptr);
                });
            } else if (i < first_normal) {
                lines(text, i - first_vt, vts.size(), [&](std::string &t, size_t k) {
                    char line[8 + 2 * (fixed_text_capacity + 1)];
                    line[0] = 'v';
                    line[1] = 't';
                    line[2] = ' ';
                    char *p = write_fixed(line + 3, vts[k][0], 6);
                    if (written)
                        written->uvs[k][0] = as_read(line + 3, p);
                    *p++ = ' ';
                    char *const v_start = p;
                    p = write_fixed(p, vts[k][1], 6);
                    if (written)
                        written->uvs[k][1] = as_read(v_start, p);
                    p = std::copy(newline.begin(), newline.end(), p);
                    t.append(line, p);
                });
            } else if (i < first_face) {
                lines(text, i - first_normal, obj.normals.size(),
                      [&](std::string &t, size_t k) { triple(t, "vn", obj.normals[k], nullptr); });
            } else {
                face_text(obj.chunks[i - first_face], text);
            }
        };
        parallel_in_order<std::string>(pieces, threads, std::max<size_t>(2, size_t(threads) * 2), make,
                                       [&](size_t, const std::string &text) { out.write_lines(text); });
        out.commit();
        if (written) {
            written->face_counts.reserve(obj.face_count);
            written->corner_points.reserve(obj.corner_count);
            written->corner_uvs.reserve(obj.corner_count);
            for (const UnwrapObjChunk &c : obj.chunks) {
                for (size_t f = 0; f < c.face_count(); ++f)
                    written->face_counts.push_back(
                        static_cast<std::int32_t>(c.face_start[f + 1] - c.face_start[f]));
                for (size_t i = 0; i < c.corners.size(); ++i) {
                    written->corner_points.push_back(c.corners[i].first);
                    written->corner_uvs.push_back(c.corner_vt[i] - 1);
                }
            }
        }
    } catch (const Error &e) {
        if (written)
            written->clear();
        throw Error(std::string("UV_MAPPER: ") + e.what());
    }
}

} // namespace zentile
