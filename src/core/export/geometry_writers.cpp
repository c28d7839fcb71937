#include "core/export/geometry_writers.h"

#include "core/util/text_output.h"
#include "core/geometry/obj_reader.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QFileInfo>

#include <algorithm>

namespace zentile {

namespace {

std::string fixed6(double x)
{
    return format_fixed(x, 6);
}

// The mesh passes the mesh check (UV indices included), and without UV indices its
// UVs are read per corner or, per point, cover every corner's point.
bool mesh_is_consistent(const MeshData &mesh)
{
    try {
        check_mesh_indices(mesh.view());
    } catch (const Error &) {
        return false;
    }
    if (!mesh.uv_indices.empty() || mesh.uvs.size() == mesh.face_vertex_indices.size())
        return true;
    return std::all_of(mesh.face_vertex_indices.begin(), mesh.face_vertex_indices.end(),
                       [&](int i) { return static_cast<size_t>(i) < mesh.uvs.size(); });
}

std::string projected_obj_text(const MeshData &mesh)
{
    std::vector<std::string> lines;
    lines.reserve(mesh.points.size() + mesh.uvs.size() + mesh.face_vertex_counts.size() + 4);
    lines.emplace_back("# source.obj  \xE2\x80\x94  geometry from original, UVs projected by Zentile");
    lines.emplace_back("# UVs match base.png / masks exactly; no UV correction needed.");
    lines.emplace_back();
    for (const auto &p : mesh.points)
        lines.push_back("v " + fixed6(p[0]) + " " + fixed6(p[1]) + " " + fixed6(p[2]));
    for (const auto &t : mesh.uvs)
        lines.push_back("vt " + fixed6(t[0]) + " " + fixed6(t[1]));
    lines.emplace_back("g Zentile_Mesh");
    const bool per_corner = mesh.uv_indices.empty() && mesh.uvs.size() == mesh.face_vertex_indices.size();
    size_t k = 0;
    for (const int count : mesh.face_vertex_counts) {
        std::string face = "f";
        for (int j = 0; j < count; ++j, ++k) {
            const int vi = mesh.face_vertex_indices[k];
            long long ti = vi;
            if (!mesh.uv_indices.empty()) {
                if (k >= mesh.uv_indices.size())
                    continue;
                ti = mesh.uv_indices[k];
            } else if (per_corner) {
                ti = static_cast<long long>(k);
            }
            face += ' ' + std::to_string(vi + 1) + '/' + std::to_string(ti + 1);
        }
        lines.push_back(std::move(face));
    }
    return join_lines(lines, platform_line_separator(), true);
}

} // namespace

std::string usda_points(const std::vector<std::array<double, 3>> &points)
{
    std::string out;
    out.reserve(points.size() * 36);
    for (size_t i = 0; i < points.size(); ++i) {
        if (i)
            out += ", ";
        out += '(' + fixed6(points[i][0]) + ", " + fixed6(points[i][1]) + ", " + fixed6(points[i][2]) + ')';
    }
    return out;
}

std::string usda_coords(const std::vector<std::array<double, 2>> &uvs)
{
    std::string out;
    out.reserve(uvs.size() * 24);
    for (size_t i = 0; i < uvs.size(); ++i) {
        if (i)
            out += ", ";
        out += '(' + fixed6(uvs[i][0]) + ", " + fixed6(uvs[i][1]) + ')';
    }
    return out;
}

std::string usda_ints(const std::vector<int> &values)
{
    std::string out;
    out.reserve(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += ", ";
        out += std::to_string(values[i]);
    }
    return out;
}

bool uv_indexed(const MeshData &mesh)
{
    return !mesh.uv_indices.empty() && mesh.uv_indices.size() == mesh.face_vertex_indices.size();
}

const char *uv_interpolation(const MeshData &mesh)
{
    if (uv_indexed(mesh) || mesh.uvs.size() == mesh.face_vertex_indices.size())
        return "faceVarying";
    return "vertex";
}

MeshData usd_mesh_faces(const MeshData &mesh)
{
    size_t corners = 0;
    size_t short_faces = 0;
    for (const int c : mesh.face_vertex_counts) {
        corners += static_cast<size_t>(std::max(c, 0));
        short_faces += c < 3 ? 1 : 0;
    }
    if (short_faces == 0 || corners != mesh.face_vertex_indices.size())
        return mesh;
    log_line("[PBR_v2]", "Left out " + std::to_string(short_faces) +
                             " faces with fewer than three corners of the USD mesh");
    const bool indexed = uv_indexed(mesh);
    const bool per_corner = !indexed && mesh.uvs.size() == corners;
    MeshData out;
    out.points = mesh.points;
    if (!per_corner)
        out.uvs = mesh.uvs;
    std::vector<int> uv_indices;
    size_t k = 0;
    for (const int c : mesh.face_vertex_counts) {
        const size_t n = static_cast<size_t>(std::max(c, 0));
        if (c >= 3) {
            out.face_vertex_counts.push_back(c);
            for (size_t j = k; j < k + n; ++j) {
                out.face_vertex_indices.push_back(mesh.face_vertex_indices[j]);
                if (indexed)
                    uv_indices.push_back(mesh.uv_indices[j]);
                if (per_corner)
                    out.uvs.push_back(mesh.uvs[j]);
            }
        }
        k += n;
    }
    if (indexed)
        out.uv_indices = std::move(uv_indices);
    else
        out.uv_indices = mesh.uv_indices;
    return out;
}

namespace {

// Whether USD readers can take the texture coordinates as written: indices inside
// the coordinates, else one coordinate per corner ("faceVarying") or per point, or none.
bool uv_primvar_fits(const MeshData &mesh)
{
    if (mesh.uvs.empty())
        return true;
    if (uv_indexed(mesh))
        return std::all_of(mesh.uv_indices.begin(), mesh.uv_indices.end(),
                           [&](int i) { return i >= 0 && static_cast<size_t>(i) < mesh.uvs.size(); });
    return mesh.uvs.size() == mesh.face_vertex_indices.size() || mesh.uvs.size() == mesh.points.size();
}

} // namespace

void append_usda_uv_primvars(std::vector<std::string> &lines, const MeshData &mesh, const std::string &indent)
{
    if (!uv_primvar_fits(mesh)) {
        log_line("[PBR_v2]",
                 "Texture coordinates left out of the USD mesh: " + std::to_string(mesh.uvs.size()) +
                     " values fit neither its " + std::to_string(mesh.points.size()) + " points nor its " +
                     std::to_string(mesh.face_vertex_indices.size()) + " corners");
        return;
    }
    const std::string interp = uv_interpolation(mesh);
    const bool indexed = uv_indexed(mesh);
    const std::string coords = usda_coords(mesh.uvs);
    const std::string indices = indexed ? usda_ints(mesh.uv_indices) : std::string();
    for (const char *pv : {"st", "uv"}) {
        lines.push_back(indent + "texCoord2f[] primvars:" + pv + " = [" + coords + "] (");
        lines.push_back(indent + "    interpolation = \"" + interp + "\"");
        lines.push_back(indent + ")");
        if (indexed)
            lines.push_back(indent + "int[] primvars:" + pv + ":indices = [" + indices + "]");
    }
}

bool _write_projected_obj(const QString &path, const MeshData &mesh, const QString &original_obj_path)
{
    const bool usable = mesh.points.size() >= 3 && !mesh.face_vertex_indices.empty() && !mesh.uvs.empty() &&
                        mesh_is_consistent(mesh);
    if (usable && !same_file(path, original_obj_path)) {
        try {
            write_file_atomic(path, projected_obj_text(mesh));
            return true;
        } catch (const std::exception &e) {
            log_line("[PBR_v2]", std::string("_write_projected_obj failed: ") + e.what());
        }
    } else if (usable) {
        log_line("[PBR_v2]",
                 "_write_projected_obj failed: refusing to write over the model " + u8(original_obj_path));
        return false;
    }
    if (!original_obj_path.isEmpty() && QFileInfo(original_obj_path).isFile() &&
        !same_file(path, original_obj_path)) {
        try {
            copy_file_with_metadata(original_obj_path, path);
        } catch (const std::exception &e) {
            log_line("[PBR_v2]", std::string("_write_projected_obj failed: ") + e.what());
        }
    }
    return false;
}

bool _write_geo_usda(const QString &obj_path, const QString &usda_path, const QString &prim_name)
{
    if (obj_path.isEmpty() || !QFileInfo(obj_path).isFile())
        return false;
    if (same_file(obj_path, usda_path)) {
        log_line("[PBR_v2]", "_write_geo_usda failed: refusing to write over the model " + u8(obj_path));
        return false;
    }
    const auto parsed = _parse_full_obj_for_usd(obj_path);
    if (!parsed || parsed->points.empty())
        return false;
    const std::optional<MeshData> mesh = usd_mesh_faces(*parsed);
    try {
        std::array<double, 3> lo = mesh->points.front(), hi = mesh->points.front();
        for (const auto &p : mesh->points)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        const std::string name = u8(prim_name);
        std::vector<std::string> l;
        l.emplace_back("#usda 1.0");
        l.emplace_back("(");
        l.push_back("    defaultPrim = \"" + name + "\"");
        l.emplace_back("    upAxis = \"Y\"");
        l.emplace_back("    metersPerUnit = 1");
        l.emplace_back(")");
        l.emplace_back();
        l.push_back("def Mesh \"" + name + "\"");
        l.emplace_back("{");
        l.push_back("    float3[] extent = [" + usda_points({lo, hi}) + "]");
        l.push_back("    int[] faceVertexCounts = [" + usda_ints(mesh->face_vertex_counts) + "]");
        l.push_back("    int[] faceVertexIndices = [" + usda_ints(mesh->face_vertex_indices) + "]");
        l.push_back("    point3f[] points = [" + usda_points(mesh->points) + "]");
        l.emplace_back("    uniform token subdivisionScheme = \"none\"");
        if (!mesh->uvs.empty())
            append_usda_uv_primvars(l, *mesh, "        ");
        l.emplace_back("}");
        write_file_atomic(usda_path, join_lines(l, platform_line_separator(), true));
        return true;
    } catch (const std::exception &e) {
        log_line("[PBR_v2]", std::string("_write_geo_usda failed: ") + e.what());
        return false;
    }
}

} // namespace zentile
