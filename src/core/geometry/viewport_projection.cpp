// The projection side of ViewportModel: UV source, projections written into the
// stage, reset, fit, the gizmo and its handles.

#include "core/geometry/viewport_model.h"

#include "core/usd/usd_geom_mesh.h"
#include "core/util/log.h"

namespace zentile {

namespace {

void debug(const std::string &text)
{
    log_line("DEBUG:", text);
}

template <std::size_t N>
std::vector<float> flat_of(const std::vector<std::array<float, N>> &rows)
{
    std::vector<float> flat;
    flat.reserve(rows.size() * N);
    for (const auto &r : rows)
        flat.insert(flat.end(), r.begin(), r.end());
    return flat;
}

} // namespace

void ViewportModel::set_uv_source(const std::string &mode)
{
    uv_source_mode = mode;
    debug("UV Source set to " + mode);
    if (mode == "Original") {
        if (!original_uvs.empty()) {
            mesh.uvs = original_uvs;
            mesh.uv_indices = original_uv_indices;
            request_repaint();
        } else {
            debug("No original UVs available.");
        }
    } else if (mode == "Custom") {
        if (last_projection_params.is_object() && !last_projection_params.empty()) {
            apply_projection(Record(last_projection_params));
        } else {
            Record params = Record::object();
            params["type"] = "Planar";
            params["axis"] = "+Z";
            apply_projection(params);
        }
    }
}

void ViewportModel::apply_projection(const Record &params)
{
    last_projection_params = params;
    const ProjectionSettings p = ProjectionSettings::from_record(params);
    if (uv_source_mode == "Original" || p.type == QStringLiteral("Unwrap_uv")) {
        restore_uvs(p.type == QStringLiteral("Unwrap_uv"));
        return;
    }
    if (!usd_stage || !mesh_bounds)
        return;
    project_uvs(p);
}

void ViewportModel::restore_uvs(bool unwrap)
{
    if (unwrap && !_unwrap_uvs.empty()) {
        mesh.uvs = _unwrap_uvs;
        mesh.uv_indices = _unwrap_uv_indices;
        debug("Restoring " + std::to_string(mesh.uvs.size()) + " UNWRAP UVs from dedicated storage");
    } else if (!original_uvs.empty()) {
        mesh.uvs = original_uvs;
        mesh.uv_indices = original_uv_indices;
        debug("Restoring original UVs");
    }
    if (usd_stage && !mesh.uvs.empty()) {
        for (UsdPrim *prim : usd_stage->traverse()) {
            if (!UsdGeomMesh::is_mesh(*prim))
                continue;
            UsdGeomMesh geom(*prim);
            geom.set_primvar2("st", flat_of(mesh.uvs), "faceVarying");
            if (!mesh.uv_indices.empty())
                geom.set_primvar_indices("st",
                                         std::vector<int>(mesh.uv_indices.begin(), mesh.uv_indices.end()));
            else
                geom.block_primvar_indices("st");
        }
    }
    request_repaint();
}

void ViewportModel::project_uvs(const ProjectionSettings &p)
{
    const MeshBounds &b = *mesh_bounds;
    for (UsdPrim *prim : usd_stage->traverse()) {
        if (!UsdGeomMesh::is_mesh(*prim) || !prim_selected(*prim, current_selected_groups))
            continue;
        UsdGeomMesh geom(*prim);
        const std::optional<std::vector<float>> points = geom.get_points();
        if (!points)
            continue;
        std::vector<float> uvs;
        uvs.reserve(points->size() / 3 * 2);
        for (std::size_t i = 0; i + 2 < points->size(); i += 3) {
            const std::array<double, 2> uv = project_point({(*points)[i], (*points)[i + 1], (*points)[i + 2]},
                                                           p, b.min, b.max);
            uvs.push_back(static_cast<float>(uv[0]));
            uvs.push_back(static_cast<float>(uv[1]));
        }
        geom.set_primvar2("st", std::move(uvs), "vertex");
        geom.block_primvar_indices("st");
    }
    extract_mesh_data(_is_imported_obj ? std::vector<std::string>{} : current_selected_groups);
    request_repaint();
}

void ViewportModel::reset_projection()
{
    const Record r = reset_projection_record();
    apply_projection(r);
    projection_reported(r);
}

void ViewportModel::fit_to_mesh()
{
    if (!mesh_bounds)
        return;
    const Record r = fitted_projection(last_projection_params, *mesh_bounds, texture_img_size);
    apply_projection(r);
    projection_reported(r);
}

void ViewportModel::drag_active_handle(double dx, double dy)
{
    if (!active_handle)
        return;
    const Record r = dragged_projection(last_projection_params, *active_handle, dx, dy);
    apply_projection(r);
    projection_reported(r);
}

std::optional<GizmoGeometry> ViewportModel::update_gizmo()
{
    if (!mesh_bounds)
        return std::nullopt;
    std::optional<GizmoGeometry> g = gizmo_geometry(last_projection_params, *mesh_bounds);
    if (g)
        gizmo_corners = g->corners;
    return g;
}

std::optional<int> ViewportModel::get_handle_at_pos(double x, double y, double device_pixel_ratio) const
{
    if (gizmo_corners.empty() || !modelview || !projection || !viewport)
        return std::nullopt;
    const double px = x * device_pixel_ratio;
    const double py = (*viewport)[3] - y * device_pixel_ratio;
    std::vector<std::optional<std::array<double, 2>>> window_points;
    for (const auto &corner : gizmo_corners) {
        const auto w = project_to_window(corner, *modelview, *projection, *viewport);
        if (!w) {
            log_line("", "Error in gluProject: the point projects to infinity");
            window_points.emplace_back();
            continue;
        }
        window_points.push_back(std::array<double, 2>{(*w)[0], (*w)[1]});
    }
    return nearest_handle(window_points, px, py);
}

} // namespace zentile
