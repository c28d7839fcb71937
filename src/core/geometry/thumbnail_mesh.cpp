#include "core/geometry/thumbnail_mesh.h"

#include "core/raster/safe_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <limits>

namespace zentile {

namespace {

// Python-style split on runs of white space.
QStringList tokens_of(const QString &line)
{
    QStringList out;
    QString cur;
    for (const QChar c : line) {
        if (c.isSpace()) {
            if (!cur.isEmpty())
                out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        out << cur;
    return out;
}

double coordinate(const QString &token)
{
    const auto v = parse_double(u8(token));
    if (!v)
        throw Error("could not convert string to float: '" + u8(token) + "'");
    return *v;
}

std::optional<int> face_index(const QString &token)
{
    const QString head = token.section(QLatin1Char('/'), 0, 0);
    const auto v = parse_int(u8(head));
    if (!v || *v > std::numeric_limits<int>::max() || *v < std::numeric_limits<int>::min() + 1)
        return std::nullopt;
    return int(*v) - 1;
}

std::optional<std::array<double, 4>> box_of(const std::vector<std::array<double, 3>> &verts,
                                            const std::vector<std::array<int, 3>> &tris)
{
    const int n = int(verts.size());
    std::vector<char> used(verts.size(), 0);
    bool any = false;
    for (const auto &t : tris)
        for (int i : t)
            if (i >= 0 && i < n) {
                used[std::size_t(i)] = 1;
                any = true;
            }
    if (!any)
        return std::nullopt;
    std::array<double, 4> b{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t i = 0; i < verts.size(); ++i) {
        if (!used[i])
            continue;
        b[0] = std::min(b[0], verts[i][0]);
        b[1] = std::min(b[1], verts[i][1]);
        b[2] = std::max(b[2], verts[i][0]);
        b[3] = std::max(b[3], verts[i][1]);
    }
    return b;
}

} // namespace

ThumbnailMesh read_thumbnail_obj(const QString &path, const std::optional<QStringList> &selected_groups)
{
    std::optional<QSet<QString>> selection;
    if (selected_groups && !selected_groups->isEmpty()) {
        selection.emplace();
        for (const QString &g : *selected_groups)
            selection->insert(normalised_group_name(g));
    }
    ThumbnailMesh mesh;
    std::vector<std::array<int, 3>> all;
    std::vector<std::array<int, 3>> chosen;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Error("cannot open " + u8(path) + ": " + u8(file.errorString()));
        bool in_selection = true;
        while (!file.atEnd()) {
            const QString line = py_strip(QString::fromUtf8(file.readLine()));
            if (line.startsWith(QStringLiteral("v "))) {
                const QStringList t = tokens_of(line);
                if (t.size() >= 4)
                    mesh.verts.push_back({coordinate(t[1]), coordinate(t[2]), coordinate(t[3])});
            } else if (selection && (line.startsWith(QStringLiteral("g ")) || line.startsWith(QStringLiteral("o ")))) {
                const QString name = py_strip(line.mid(2));
                in_selection = selection->contains(normalised_group_name(name));
            } else if (line.startsWith(QStringLiteral("f "))) {
                std::vector<int> idx;
                const QStringList t = tokens_of(line);
                for (qsizetype i = 1; i < t.size(); ++i)
                    if (const auto v = face_index(t[i]))
                        idx.push_back(*v);
                for (std::size_t k = 2; k < idx.size(); ++k) {
                    const std::array<int, 3> tri{idx[0], idx[k - 1], idx[k]};
                    all.push_back(tri);
                    if (selection && in_selection)
                        chosen.push_back(tri);
                }
            }
        }
    } catch (const std::exception &e) {
        log_line("[ProductThumbnail]", std::string("load_obj error: ") + e.what());
    }

    const bool use_chosen = selection && !chosen.empty();
    mesh.tris = use_chosen ? chosen : all;
    if (mesh.verts.empty())
        return mesh;
    if (mesh.tris.empty()) {
        std::array<double, 4> b{mesh.verts[0][0], mesh.verts[0][1], mesh.verts[0][0], mesh.verts[0][1]};
        for (const auto &v : mesh.verts) {
            b[0] = std::min(b[0], v[0]);
            b[1] = std::min(b[1], v[1]);
            b[2] = std::max(b[2], v[0]);
            b[3] = std::max(b[3], v[1]);
        }
        mesh.bbox = b;
        return mesh;
    }
    if (selection && chosen.empty())
        log_line("[ProductThumbnail]", "Group filter yielded 0 faces \u2014 bbox from all geometry");
    mesh.bbox = box_of(mesh.verts, mesh.tris);
    return mesh;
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
