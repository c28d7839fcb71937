#include "core/geometry/uv_bake.h"

#include "core/util/text_output.h"
#include "core/geometry/obj_reader.h"
#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace zentile {

namespace {

constexpr double pi = std::numbers::pi;

double real_or(const Json &params, const char *key, double fallback)
{
    const auto it = params.find(key);
    if (it == params.end())
        return fallback;
    if (!it->is_number())
        throw Error(std::string("projection value ") + key + " is not a number");
    return it->get<double>();
}

QString text_or(const Json &params, const char *key, const QString &fallback)
{
    const auto it = params.find(key);
    if (it == params.end())
        return fallback;
    if (!it->is_string())
        throw Error(std::string("projection value ") + key + " is not a text");
    return qs(it->get<std::string>());
}


// Group of a "g " or "o " line: its second word, or "Default".
std::string group_of(std::string_view line)
{
    const auto words = split_words(line);
    return words.size() >= 2 ? std::string(words[1]) : std::string("Default");
}

double checked_real(std::string_view word)
{
    return parse_obj_real(word);
}

// The 0-based point index of a corner's vertex number, negative when it counts back
// past the first point. Throws zentile::Error when it is not an integer or is 0.
long long vertex_number(std::string_view corner, size_t count_so_far)
{
    const std::string_view vpart = corner.substr(0, corner.find('/'));
    const auto n = parse_int(vpart);
    if (!n)
        throw Error("invalid literal for int() with base 10: '" + std::string(vpart) + "'");
    if (*n == 0)
        throw Error("index 0 names no element");
    return *n > 0 ? *n - 1 : static_cast<long long>(count_so_far) + *n;
}

size_t checked_index(std::string_view corner, size_t count_so_far, size_t total)
{
    const std::string_view vpart = corner.substr(0, corner.find('/'));
    const long long idx = resolve_obj_index(vpart, count_so_far);
    if (static_cast<size_t>(idx) >= total)
        throw Error("face corner '" + std::string(corner) + "' points past the last of " +
                    std::to_string(total) + " points");
    return static_cast<size_t>(idx);
}

double unit_range(double least, double greatest)
{
    const double r = greatest - least;
    return r == 0.0 ? 1.0 : r;
}

} // namespace

ProjectionSettings ProjectionSettings::from_record(const Json &params)
{
    ProjectionSettings s;
    if (params.is_null())
        return s;
    if (!params.is_object())
        throw Error("projection parameters are not a record");
    s.type = text_or(params, "type", s.type);
    s.axis = text_or(params, "axis", s.axis);
    s.scale_u = real_or(params, "scale_u", s.scale_u);
    s.scale_v = real_or(params, "scale_v", s.scale_v);
    s.offset_x = real_or(params, "offset_x", s.offset_x);
    s.offset_y = real_or(params, "offset_y", s.offset_y);
    s.rotation = real_or(params, "rotation", s.rotation);
    return s;
}

std::array<double, 2> project_point(const std::array<double, 3> &p, const ProjectionSettings &s,
                                    const std::array<double, 3> &least, const std::array<double, 3> &greatest)
{
    double un = 0.0, vn = 0.0;
    const bool has_x = s.axis.contains(QLatin1Char('X'));
    if (s.type.contains(QStringLiteral("Planar"))) {
        int ua = 0, va = 1;
        if (has_x) {
            ua = 2;
            va = 1;
        } else if (s.axis.contains(QLatin1Char('Y'))) {
            ua = 0;
            va = 2;
        }
        un = (p[ua] - least[ua]) / unit_range(least[ua], greatest[ua]);
        vn = (p[va] - least[va]) / unit_range(least[va], greatest[va]);
        if (s.rotation != 0.0) {
            const double rad = s.rotation * (pi / 180.0);
            const double c = std::cos(rad), sn = std::sin(rad);
            const double uc = un - 0.5, vc = vn - 0.5;
            un = uc * c - vc * sn + 0.5;
            vn = uc * sn + vc * c + 0.5;
        }
    } else if (s.type.contains(QStringLiteral("Cylindrical")) || s.type.contains(QStringLiteral("Spherical"))) {
        int ax = 1;
        if (has_x)
            ax = 0;
        else if (s.axis.contains(QLatin1Char('Z')))
            ax = 2;
        int others[2];
        int k = 0;
        for (int i = 0; i < 3; ++i)
            if (i != ax)
                others[k++] = i;
        const double theta = std::atan2(p[others[0]], p[others[1]]);
        un = (theta + pi) / (2 * pi);
        if (s.type.contains(QStringLiteral("Cylindrical"))) {
            vn = (p[ax] - least[ax]) / unit_range(least[ax], greatest[ax]);
        } else {
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double phi = r == 0.0 ? 0.0 : std::acos(std::clamp(p[ax] / r, -1.0, 1.0));
            vn = 1 - phi / pi;
        }
    } else {
        return {0.0, 0.0};
    }
    return {(un - 0.5) * s.scale_u + 0.5 - s.offset_x, (vn - 0.5) * s.scale_v + 0.5 - s.offset_y};
}

bool _patch_obj_uvs(const QString &in_obj, const QString &out_obj, const Json &proj_params,
                    const std::optional<QStringList> &selected_groups)
{
    if (in_obj.isEmpty() || !QFileInfo(in_obj).isFile())
        return false;
    if (same_file(in_obj, out_obj))
        throw Error("refusing to bake UVs over the model itself: " + u8(out_obj));

    std::set<std::string> selection;
    if (selected_groups)
        for (const QString &g : *selected_groups)
            selection.insert(u8(g));
    const auto is_label = [&selection](const std::string &group) {
        return selection.empty() || selection.count(group) > 0;
    };

    // First pass: the points and the label vertices.
    std::vector<std::array<double, 3>> points;
    // Resolved as read; checked against the points once all are read, since a face
    // may name points that follow it.
    std::set<long long> label_vertices;
    {
        ObjLineReader reader(in_obj);
        std::string group = "Default";
        std::string line;
        while (reader.next(line)) {
            if (line.starts_with("g ") || line.starts_with("o ")) {
                group = group_of(line);
            } else if (line.starts_with("v ")) {
                const auto w = split_words(line);
                if (w.size() >= 4)
                    points.push_back({checked_real(w[1]), checked_real(w[2]), checked_real(w[3])});
            } else if (line.starts_with("f ") && is_label(group)) {
                const auto w = split_words(line);
                for (size_t i = 1; i < w.size(); ++i)
                    label_vertices.insert(vertex_number(w[i], points.size()));
            }
        }
    }
    if (points.empty())
        return false;

    if (!label_vertices.empty() &&
        (*label_vertices.begin() < 0 || *label_vertices.rbegin() >= static_cast<long long>(points.size())))
        throw Error("a face corner names no point: " +
                    std::to_string(*label_vertices.begin() < 0 ? *label_vertices.begin() + 1
                                                               : *label_vertices.rbegin() + 1) +
                    " of " + std::to_string(points.size()));

    std::array<double, 3> least{}, greatest{};
    bool first = true;
    const auto extend = [&](const std::array<double, 3> &p) {
        for (int a = 0; a < 3; ++a) {
            least[a] = first ? p[a] : std::min(least[a], p[a]);
            greatest[a] = first ? p[a] : std::max(greatest[a], p[a]);
        }
        first = false;
    };
    if (label_vertices.empty())
        for (const auto &p : points)
            extend(p);
    else
        for (const long long i : label_vertices)
            extend(points[static_cast<size_t>(i)]);

    const ProjectionSettings settings = ProjectionSettings::from_record(proj_params);

    // Second pass: copy, rewriting label faces and dropping the others.
    ObjLineReader reader(in_obj);
    AtomicTextWriter out(out_obj);
    std::string group = "Default";
    std::string line;
    size_t points_read = 0;
    size_t vt_written = 0;
    while (reader.next(line)) {
        if (line.starts_with("vt ")) {
            out.write_line(line);
            ++vt_written;
        } else if (line.starts_with("g ") || line.starts_with("o ")) {
            group = group_of(line);
            out.write_line(line);
        } else if (line.starts_with("f ")) {
            if (!is_label(group))
                continue;
            std::string face = "f";
            const auto words = split_words(line);
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string_view corner = words[i];
                const size_t idx = checked_index(corner, points_read, points.size());
                const auto uv = project_point(points[idx], settings, least, greatest);
                out.write_line("vt " + format_fixed(uv[0], 6) + " " + format_fixed(uv[1], 6));
                ++vt_written;
                const size_t s1 = corner.find('/');
                face += ' ';
                face += corner.substr(0, s1);
                face += '/';
                face += std::to_string(vt_written);
                if (s1 != std::string_view::npos) {
                    const std::string_view rest = corner.substr(s1 + 1);
                    const size_t s2 = rest.find('/');
                    if (s2 != std::string_view::npos) {
                        face += '/';
                        face += rest.substr(s2 + 1, rest.substr(s2 + 1).find('/'));
                    }
                }
            }
            out.write_line(face);
        } else {
            if (line.starts_with("v ") && split_words(line).size() >= 4)
                ++points_read;
            out.write_line(line);
        }
    }
    out.commit();
    return true;
}

} // namespace zentile
