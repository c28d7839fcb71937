#include "core/geometry/thumbnail_frame.h"

#include "core/geometry/obj_reader.h"

#include "core/raster/safe_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace zentile {

namespace {

// What the thumbnail keeps of a model at most: a front view of 180 x 120 pixels
// needs far less, and the reading stays within memory for any file.
constexpr std::size_t max_thumbnail_verts = std::size_t(1) << 22;
constexpr std::size_t max_thumbnail_tris = std::size_t(1) << 22;

std::optional<int> face_index(std::string_view token)
{
    const auto v = parse_int(token.substr(0, token.find('/')));
    if (!v || *v > std::numeric_limits<int>::max() || *v < std::numeric_limits<int>::min() + 1)
        return std::nullopt;
    return int(*v) - 1;
}

} // namespace

MeshData read_thumbnail_obj(const QString &path, const std::optional<QStringList> &selected_groups)
{
    std::optional<QSet<QString>> selection;
    if (selected_groups && !selected_groups->isEmpty()) {
        selection.emplace();
        for (const QString &g : *selected_groups)
            selection->insert(normalised_group_name(g));
    }
    MeshData mesh;
    // Every triangle once, with a mark for those of a selected group.
    std::vector<std::array<int, 3>> all;
    std::vector<char> picked;
    bool any_picked = false;
    try {
        ObjLineReader reader(path);
        bool in_selection = true;
        std::string raw;
        std::vector<std::string_view> words;
        std::vector<int> idx;
        while (reader.next(raw)) {
            const std::string_view line = trim_blank(raw);
            if (line.starts_with("v ")) {
                split_words_into(line, words);
                if (words.size() >= 4) {
                    if (mesh.points.size() >= max_thumbnail_verts)
                        throw Error("more than " + std::to_string(max_thumbnail_verts) + " vertices");
                    mesh.points.push_back(
                        {parse_obj_real(words[1]), parse_obj_real(words[2]), parse_obj_real(words[3])});
                }
            } else if (selection && (line.starts_with("g ") || line.starts_with("o "))) {
                const QString name = qs(trim_blank(line.substr(2)));
                in_selection = selection->contains(normalised_group_name(name));
            } else if (line.starts_with("f ")) {
                split_words_into(line, words);
                idx.clear();
                for (std::size_t i = 1; i < words.size(); ++i)
                    if (const auto v = face_index(words[i]))
                        idx.push_back(*v);
                if (idx.size() > 2 && all.size() + (idx.size() - 2) > max_thumbnail_tris)
                    throw Error("more than " + std::to_string(max_thumbnail_tris) + " triangles");
                const bool pick = selection && in_selection;
                for (std::size_t k = 2; k < idx.size(); ++k) {
                    all.push_back({idx[0], idx[k - 1], idx[k]});
                    if (selection)
                        picked.push_back(pick ? 1 : 0);
                    any_picked = any_picked || pick;
                }
            }
        }
    } catch (const std::exception &e) {
        log_line("[ProductThumbnail]", std::string("load_obj error: ") + e.what());
    }

    const bool use_chosen = selection && any_picked;
    if (use_chosen) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (picked[i])
                all[kept++] = all[i];
        all.resize(kept);
    }
    picked = {};
    mesh.face_vertex_counts.assign(all.size(), 3);
    mesh.face_vertex_indices.reserve(all.size() * 3);
    for (const auto &t : all)
        mesh.face_vertex_indices.insert(mesh.face_vertex_indices.end(), t.begin(), t.end());
    if (!mesh.points.empty() && !mesh.face_vertex_counts.empty() && selection && !any_picked)
        log_line("[ProductThumbnail]", "Group filter yielded 0 faces \u2014 bbox from all geometry");
    return mesh;
}

std::optional<std::array<double, 4>> thumbnail_bounds(const MeshData &mesh)
{
    if (mesh.points.empty())
        return std::nullopt;
    const std::size_t n = mesh.points.size();
    std::vector<char> used(n, mesh.face_vertex_indices.empty() ? 1 : 0);
    bool any = mesh.face_vertex_indices.empty();
    for (const int i : mesh.face_vertex_indices)
        if (i >= 0 && std::size_t(i) < n) {
            used[std::size_t(i)] = 1;
            any = true;
        }
    if (!any)
        return std::nullopt;
    std::array<double, 4> b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < n; ++i) {
        if (!used[i])
            continue;
        b[0] = std::min(b[0], mesh.points[i][0]);
        b[1] = std::min(b[1], mesh.points[i][1]);
        b[2] = std::max(b[2], mesh.points[i][0]);
        b[3] = std::max(b[3], mesh.points[i][1]);
    }
    return b;
}

ThumbnailFrame thumbnail_frame(const std::array<double, 4> &b, QSize widget)
{
    const double cx = (b[0] + b[2]) / 2.0;
    const double cy = (b[1] + b[3]) / 2.0;
    double half = std::max(b[2] - b[0], b[3] - b[1]) / 2.0 * 1.2;
    if (half < 0.0001)
        half = 1.0;
    const double aspect = double(widget.width()) / double(std::max(widget.height(), 1));
    return {cx - half * aspect, cx + half * aspect, cy - half, cy + half};
}

} // namespace zentile
