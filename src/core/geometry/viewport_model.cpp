#include "core/geometry/viewport_model.h"

#include "core/geometry/obj_reader.h"
#include "core/raster/safe_names.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <exception>
#include <unordered_set>

namespace zentile {

namespace {

void debug(const std::string &text)
{
    log_line("DEBUG:", text);
}

// The group list as the trace lines print it: ['a', 'b'], or None.
std::string groups_text(const std::vector<std::string> &groups)
{
    if (groups.empty())
        return "None";
    std::string out = "[";
    for (std::size_t i = 0; i < groups.size(); ++i)
        out += (i ? ", '" : "'") + groups[i] + "'";
    return out + "]";
}

bool contains(const std::vector<std::string> &list, const std::string &name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

template <std::size_t N>
std::vector<std::array<float, N>> rows_of(const std::vector<float> &flat)
{
    std::vector<std::array<float, N>> rows(flat.size() / N);
    if (!rows.empty())
        std::memcpy(rows.data(), flat.data(), rows.size() * sizeof(rows[0]));
    return rows;
}

// An index of one prim moved past the points (or UVs) of the prims before it; -1,
// which the check refuses, when that leaves the index range.
std::int32_t offset_index(int i, long long offset)
{
    const long long v = static_cast<long long>(i) + offset;
    return i < 0 || v > std::numeric_limits<std::int32_t>::max() ? -1 : static_cast<std::int32_t>(v);
}

std::optional<MeshBounds> bounds_of(const std::vector<Point3f> &points,
                                    const std::vector<std::int32_t> &indices)
{
    if (points.empty())
        return std::nullopt;
    std::array<float, 3> lo{};
    std::array<float, 3> hi{};
    bool first = true;
    auto take = [&](const Point3f &p) {
        for (int i = 0; i < 3; ++i) {
            lo[i] = first ? p[i] : std::min(lo[i], p[i]);
            hi[i] = first ? p[i] : std::max(hi[i], p[i]);
        }
        first = false;
    };
    if (indices.empty())
        for (const Point3f &p : points)
            take(p);
    else
        for (const std::int32_t i : indices)
            take(points[static_cast<std::size_t>(i)]);
    return MeshBounds{{lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}};
}

} // namespace

UsdStagePtr read_obj_as_stage(const QString &file_path, const std::vector<std::string> &selected_groups)
{
    std::unordered_set<std::string> selection;
    for (const std::string &g : selected_groups)
        selection.insert(u8(normalised_group_name(qs(g))));
    auto group_kept = [&](const std::string &group) {
        return selection.empty() || selection.count(u8(normalised_group_name(qs(group)))) > 0;
    };

    std::vector<float> points;
    std::vector<float> uvs;
    std::vector<int> indices;
    std::vector<int> counts;
    std::vector<int> uv_indices;
    bool has_uvs = false;
    bool keep_faces = group_kept("Default");
    std::vector<int> face_uvs;

    ObjLineReader reader(file_path);
    std::string line;
    while (reader.next(line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        const std::vector<std::string_view> words = split_words(line);
        if (words.empty())
            continue;
        const std::string_view head = words[0];
        if (head == "v") {
            for (std::size_t i = 1; i <= 3; ++i)
                points.push_back(static_cast<float>(parse_obj_real(obj_word_at(words, i))));
            check_obj_count(points.size() / 3, "points");
        } else if (head == "o" || head == "g") {
            keep_faces = group_kept(words.size() > 1 ? std::string(words[1]) : std::string("Default"));
        } else if (head == "vt") {
            uvs.push_back(static_cast<float>(parse_obj_real(obj_word_at(words, 1))));
            uvs.push_back(static_cast<float>(parse_obj_real(obj_word_at(words, 2))));
            check_obj_count(uvs.size() / 2, "texture coordinates");
            has_uvs = true;
        } else if (head == "f") {
            if (!keep_faces)
                continue;
            face_uvs.clear();
            for (std::size_t i = 1; i < words.size(); ++i) {
                const std::string_view w = words[i];
                const std::size_t s1 = w.find('/');
                indices.push_back(static_cast<int>(resolve_obj_index(w.substr(0, s1), points.size() / 3)));
                if (s1 != std::string_view::npos) {
                    const std::string_view rest = w.substr(s1 + 1);
                    const std::string_view t = rest.substr(0, rest.find('/'));
                    if (!t.empty())
                        face_uvs.push_back(static_cast<int>(resolve_obj_index(t, uvs.size() / 2)));
                }
            }
            counts.push_back(static_cast<int>(words.size() - 1));
            check_obj_count(indices.size(), "face corners");
            if (has_uvs && !face_uvs.empty())
                uv_indices.insert(uv_indices.end(), face_uvs.begin(), face_uvs.end());
        }
    }

    UsdStagePtr stage = UsdStage::create_in_memory();
    UsdGeomMesh mesh = UsdGeomMesh::define(*stage, "/Mesh");
    const std::size_t point_count = points.size() / 3;
    const std::size_t face_count = counts.size();
    mesh.set_points(std::move(points));
    const bool with_uvs = has_uvs && uv_indices.size() == indices.size();
    mesh.set_face_vertex_indices(std::move(indices));
    mesh.set_face_vertex_counts(std::move(counts));
    if (with_uvs) {
        const std::size_t uv_count = uvs.size() / 2;
        mesh.set_primvar2("st", std::move(uvs), "faceVarying");
        mesh.set_primvar_indices("st", std::move(uv_indices));
        debug("OBJ UVs imported. " + std::to_string(uv_count) + " coords.");
    }
    debug("OBJ Imported. " + std::to_string(point_count) + " verts, " + std::to_string(face_count) + " faces.");
    return stage;
}

UsdStagePtr unwrap_mesh_as_stage(UnwrapMesh &&mesh, const QString &source_path,
                                 const std::vector<std::string> &selected_groups)
{
    const auto finite = [](float v) { return std::isfinite(v); };
    for (const Point3f &p : mesh.points)
        if (!std::all_of(p.begin(), p.end(), finite))
            throw Error("not a finite number in the points of the unwrapped model");
    for (const Uv2f &t : mesh.uvs)
        if (!std::all_of(t.begin(), t.end(), finite))
            throw Error("not a finite number in the texture coordinates of the unwrapped model");
    const std::size_t faces = mesh.face_counts.size();
    // Kept faces: every face, or those after a group line of the selection.
    std::vector<bool> kept;
    if (!selected_groups.empty()) {
        std::unordered_set<std::string> selection;
        for (const std::string &g : selected_groups)
            selection.insert(u8(normalised_group_name(qs(g))));
        const auto group_kept = [&](std::string_view group) {
            return selection.count(u8(normalised_group_name(qs(std::string(group))))) > 0;
        };
        kept.reserve(faces);
        bool keep = group_kept("Default");
        ObjLineReader reader(source_path);
        std::string line;
        while (reader.next(line)) {
            if (line.starts_with("g ") || line.starts_with("o ")) {
                const std::vector<std::string_view> words = split_words(line);
                keep = group_kept(words.size() > 1 ? words[1] : std::string_view("Default"));
            } else if (line.starts_with("f ")) {
                kept.push_back(keep);
            }
        }
        if (kept.size() != faces)
            throw Error(u8(source_path) + " changed while it was unwrapped");
    }
    std::size_t corners = 0;
    for (const std::int32_t c : mesh.face_counts)
        corners += static_cast<std::size_t>(c);
    if (corners != mesh.corner_points.size() || corners != mesh.corner_uvs.size())
        throw Error("the unwrapped model's faces do not match its corners");

    std::vector<int> indices, counts, uv_indices;
    if (kept.empty()) {
        indices = std::move(mesh.corner_points);
        counts = std::move(mesh.face_counts);
        uv_indices = std::move(mesh.corner_uvs);
    } else {
        std::size_t at = 0;
        for (std::size_t f = 0; f < faces; ++f) {
            const auto n = static_cast<std::size_t>(mesh.face_counts[f]);
            if (kept[f]) {
                counts.push_back(mesh.face_counts[f]);
                indices.insert(indices.end(), mesh.corner_points.begin() + static_cast<std::ptrdiff_t>(at),
                               mesh.corner_points.begin() + static_cast<std::ptrdiff_t>(at + n));
                uv_indices.insert(uv_indices.end(), mesh.corner_uvs.begin() + static_cast<std::ptrdiff_t>(at),
                                  mesh.corner_uvs.begin() + static_cast<std::ptrdiff_t>(at + n));
            }
            at += n;
        }
    }
    std::vector<float> points(mesh.points.size() * 3);
    if (!points.empty())
        std::memcpy(points.data(), mesh.points.data(), points.size() * sizeof(float));
    std::vector<float> uvs(mesh.uvs.size() * 2);
    if (!uvs.empty())
        std::memcpy(uvs.data(), mesh.uvs.data(), uvs.size() * sizeof(float));

    UsdStagePtr stage = UsdStage::create_in_memory();
    UsdGeomMesh usd_mesh = UsdGeomMesh::define(*stage, "/Mesh");
    const std::size_t point_count = mesh.points.size();
    const std::size_t face_count = counts.size();
    usd_mesh.set_points(std::move(points));
    const bool with_uvs = !uvs.empty() && uv_indices.size() == indices.size();
    usd_mesh.set_face_vertex_indices(std::move(indices));
    usd_mesh.set_face_vertex_counts(std::move(counts));
    if (with_uvs) {
        const std::size_t uv_count = uvs.size() / 2;
        usd_mesh.set_primvar2("st", std::move(uvs), "faceVarying");
        usd_mesh.set_primvar_indices("st", std::move(uv_indices));
        debug("OBJ UVs imported. " + std::to_string(uv_count) + " coords.");
    }
    debug("OBJ Imported. " + std::to_string(point_count) + " verts, " + std::to_string(face_count) + " faces.");
    return stage;
}

QImage label_texture_pixels(const QImage &image)
{
    QImage img = image.mirrored(false, true).convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < img.height(); ++y) {
        uchar *px = img.scanLine(y);
        for (int x = 0; x < img.width(); ++x, px += 4)
            if (px[0] < 5 && px[1] < 5 && px[2] < 5) {
                px[0] = px[1] = px[2] = 80;
                px[3] = 255;
            }
    }
    return img;
}

ViewportModel::ViewportModel() = default;
ViewportModel::~ViewportModel() = default;

void ViewportModel::load_usd(const QString &file_path, const std::vector<std::string> &selected_groups,
                             const std::vector<RoiItem> &multi_roi_rects, int front_face_offset)
{
    debug("Attempting to load Model: " + u8(file_path) + ", Groups: " + groups_text(selected_groups));
    current_selected_groups = selected_groups;
    _is_imported_obj = file_path.toLower().endsWith(QStringLiteral(".obj"));
    load_status.clear();
    // every way out of the load reports its status
    struct Report
    {
        ViewportModel *m;
        ~Report() { m->load_reported(m->load_status); }
    } report{this};
    try {
        if (_is_imported_obj) {
            if (!QFileInfo(file_path).isFile())
                throw Error(u8(file_path) + ": file not found");
            QString path = file_path;
            UnwrapMesh unwrapped;
            if (!multi_roi_rects.empty()) {
                try {
                    path = apply_smart_uv_remapping(file_path, multi_roi_rects, front_face_offset, unwrapped);
                    debug("Smart UV Remapping applied: " + u8(path) +
                          " (front_face_offset=" + std::to_string(front_face_offset) + ")");
                } catch (const std::exception &e) {
                    log_line("DEBUG UV MAPPER ERR:", e.what());
                    path = file_path;
                    unwrapped.clear();
                }
            }
            bool taken = false;
            if (path != file_path && !unwrapped.face_counts.empty()) {
                // The unwrap's model in memory is what its file holds: no second reading.
                debug("Importing OBJ with UVs as in-memory USD...");
                try {
                    usd_stage = unwrap_mesh_as_stage(std::move(unwrapped), file_path, selected_groups);
                    taken = true;
                } catch (const std::exception &) {
                }
            }
            if (!taken)
                import_obj_as_usd(path, selected_groups);
            extract_mesh_data();
            if (!multi_roi_rects.empty() && !mesh.uvs.empty()) {
                _unwrap_uvs = mesh.uvs;
                _unwrap_uv_indices = mesh.uv_indices;
                debug("Saved " + std::to_string(_unwrap_uvs.size()) + " unwrap UVs in dedicated storage");
            } else {
                _unwrap_uvs.clear();
                _unwrap_uv_indices.clear();
            }
        } else {
            usd_stage = UsdStage::open(file_path);
            if (usd_stage && !usd_stage->composition_errors.empty()) {
                std::string reasons;
                for (const std::string &e : usd_stage->composition_errors)
                    reasons += (reasons.empty() ? "" : "; ") + e;
                log_line("", "Error loading Model: " + reasons);
                load_status = QStringLiteral("Error loading Model: ") + QString::fromStdString(reasons);
            }
        }
        if (!usd_stage) {
            debug("Failed to open or create the stage.");
            return;
        }
        debug("Stage opened/created successfully");
        if (!_is_imported_obj)
            extract_mesh_data(selected_groups);
        frame_scene();
        if (mesh.uvs.empty()) {
            debug("No UVs found in model, applying default Planar Z projection.");
            apply_projection(planar_default_record(true, false));
        } else {
            debug("Model has " + std::to_string(mesh.uvs.size()) +
                  " UV coords \u2014 preserving original UVs.");
        }
        request_repaint();
    } catch (const std::exception &e) {
        log_line("", std::string("Error loading Model: ") + e.what());
        // the user is told which file failed
        const QString why = QString::fromUtf8(e.what());
        const QString name = QFileInfo(file_path).fileName();
        load_status = QStringLiteral("Error loading Model: ") +
                      (why.contains(name) ? why : name + QStringLiteral(": ") + why);
        request_repaint();
    }
}

void ViewportModel::import_obj_as_usd(const QString &file_path, const std::vector<std::string> &selected_groups)
{
    debug("Importing OBJ with UVs as in-memory USD...");
    try {
        usd_stage = read_obj_as_stage(file_path, selected_groups);
    } catch (const std::exception &e) {
        log_line("", std::string("Error parsing OBJ: ") + e.what());
        usd_stage.reset();
    }
}

bool ViewportModel::prim_selected(const UsdPrim &prim, const std::vector<std::string> &selection) const
{
    return selection.empty() || prim.name() == "Mesh" || contains(selection, prim.name());
}

void ViewportModel::extract_mesh_data(const std::vector<std::string> &selected_groups)
{
    debug("extracting mesh data...");
    mesh = {};
    if (!usd_stage)
        throw Error("no stage to extract a mesh from");

    MeshArrays out;
    std::vector<Point3f> &points = out.points;
    std::vector<Uv2f> &uvs = out.uvs;
    bool found = false;
    for (UsdPrim *prim : usd_stage->traverse()) {
        if (!UsdGeomMesh::is_mesh(*prim) || !prim_selected(*prim, selected_groups))
            continue;
        const UsdGeomMesh geom(*prim);
        const std::optional<std::vector<float>> p = geom.get_points();
        if (!p)
            continue;
        found = true;
        const auto point_offset = static_cast<long long>(points.size());
        const std::vector<Point3f> rows = rows_of<3>(*p);
        points.insert(points.end(), rows.begin(), rows.end());
        for (const int i : geom.get_face_vertex_indices().value_or(std::vector<int>{}))
            out.face_vertex_indices.push_back(offset_index(i, point_offset));
        for (const int c : geom.get_face_vertex_counts().value_or(std::vector<int>{}))
            out.face_vertex_counts.push_back(c);
        if (const auto st = geom.get_primvar2("st"); st && !st->empty()) {
            const auto uv_offset = static_cast<long long>(uvs.size());
            const std::vector<Uv2f> uv_rows = rows_of<2>(*st);
            uvs.insert(uvs.end(), uv_rows.begin(), uv_rows.end());
            for (const int i : geom.get_primvar_indices("st").value_or(std::vector<int>{}))
                out.uv_indices.push_back(offset_index(i, uv_offset));
        }
        debug("Found Mesh: " + prim->path());
    }
    if (found) {
        original_uvs = out.uvs;
        original_uv_indices = out.uv_indices;
    }
    try {
        check_mesh_indices(out.view());
    } catch (const Error &) {
        usd_stage.reset(); // a bad model is never drawn nor projected
        throw;
    }
    mesh = std::move(out);
    mesh_bounds = bounds_of(mesh.points, mesh.face_vertex_indices);
    if (!found)
        log_line("", "No mesh found in USD");
}

void ViewportModel::create_default_cube()
{
    debug("Creating Default Cube");
    mesh.points = {
        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1},  // z = +1
        {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, // z = -1
        {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  // y = +1
        {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}, // y = -1
        {1, -1, -1},  {1, 1, -1},  {1, 1, 1},  {1, -1, 1},  // x = +1
        {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}, // x = -1
    };
    mesh.face_vertex_indices.resize(24);
    for (std::int32_t i = 0; i < 24; ++i)
        mesh.face_vertex_indices[static_cast<std::size_t>(i)] = i;
    mesh.face_vertex_counts.assign(6, 4);
    mesh.uvs.clear();
    for (int f = 0; f < 6; ++f)
        mesh.uvs.insert(mesh.uvs.end(), {Uv2f{0, 0}, Uv2f{1, 0}, Uv2f{1, 1}, Uv2f{0, 1}});
    mesh.uv_indices = mesh.face_vertex_indices;
    original_uvs = mesh.uvs;
    original_uv_indices = mesh.uv_indices;
    mesh_bounds = MeshBounds{{-1, -1, -1}, {1, 1, 1}};
    last_projection_params = planar_default_record(false, true);
    usd_stage.reset();
    request_repaint();
}

void ViewportModel::frame_scene()
{
    const std::optional<double> max_dim = frame(mesh.points);
    if (!max_dim)
        return;
    debug("Framing Scene. Max Dim: " + repr_double(*max_dim) + ", Zoom: " + repr_double(zoom));
    request_repaint();
}

} // namespace zentile
