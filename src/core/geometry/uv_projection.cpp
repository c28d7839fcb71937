#include "core/geometry/uv_projection.h"

#include "core/util/numbers.h"

#include <cmath>
#include <numbers>

namespace zentile {

namespace {

constexpr double pi = std::numbers::pi;

double nonzero(double x)
{
    return x == 0.0 ? 1.0 : x;
}

// The axis letter decides; the sign plays no part.
int axis_letter(const QString &axis)
{
    if (axis.contains(QLatin1Char('X')))
        return 0;
    if (axis.contains(QLatin1Char('Y')))
        return 1;
    if (axis.contains(QLatin1Char('Z')))
        return 2;
    return -1;
}

Record object_copy(const Record &params)
{
    return params.is_object() ? params : Record::object();
}

// Places texture-space points of the gizmo in model coordinates.
class GizmoMapper
{
public:
    GizmoMapper(const ProjectionSettings &p, const MeshBounds &b)
        : _p(p), _min(b.min), _dims(b.dims()), _frame(gizmo_frame(p.axis, is_planar(p)))
    {
        if (_p.scale_u == 0.0)
            _p.scale_u = 0.001;
        if (_p.scale_v == 0.0)
            _p.scale_v = 0.001;
        // The texture turns on the planar projection only, so only its gizmo turns.
        const double r = is_planar(p) ? p.rotation * pi / 180.0 : 0.0;
        _c = std::cos(r);
        _s = std::sin(r);
    }

    // A texture point (tu, tv) at depth 0 or 1.
    [[nodiscard]] std::array<double, 3> texture_point(double tu, double tv, double depth) const
    {
        const double un = (tu - 0.5 + _p.offset_x) / _p.scale_u + 0.5;
        const double vn = (tv - 0.5 + _p.offset_y) / _p.scale_v + 0.5;
        const double uc = un - 0.5;
        const double vc = vn - 0.5;
        return place(uc * _c + vc * _s + 0.5, -uc * _s + vc * _c + 0.5, depth);
    }

    // A point of the unit box of the curved outlines.
    [[nodiscard]] std::array<double, 3> shape_point(double nx, double ny, double nz) const
    {
        const double x = (nx - 0.5) * _c + (ny - 0.5) * _s + 0.5;
        const double y = -(nx - 0.5) * _s + (ny - 0.5) * _c + 0.5;
        return place(x, y, nz);
    }

    [[nodiscard]] double height_of(double tv) const { return (tv - 0.5 + _p.offset_y) / _p.scale_v + 0.5; }

private:
    [[nodiscard]] std::array<double, 3> place(double u, double v, double depth) const
    {
        std::array<double, 3> out{};
        out[_frame.u] = _min[_frame.u] + u * _dims[_frame.u];
        out[_frame.v] = _min[_frame.v] + v * _dims[_frame.v];
        out[_frame.depth] = _min[_frame.depth] + depth * _dims[_frame.depth];
        return out;
    }

    ProjectionSettings _p;
    std::array<double, 3> _min;
    std::array<double, 3> _dims;
    GizmoFrame _frame;
    double _c = 1.0;
    double _s = 0.0;
};

std::array<double, 3> midpoint(const std::array<double, 3> &a, const std::array<double, 3> &b)
{
    return {(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0};
}

void add_cylinder(const GizmoMapper &m, const ProjectionSettings &p, std::vector<GizmoSegment> &lines)
{
    const double alpha = p.offset_x * 2.0 * pi;
    const double vb = m.height_of(0.0);
    const double vt = m.height_of(1.0);
    for (int i = 0; i < 32; ++i) {
        const double a1 = 2.0 * pi * i / 32.0 - alpha;
        const double a2 = 2.0 * pi * (i + 1) / 32.0 - alpha;
        for (const double h : {vb, vt})
            lines.push_back({m.shape_point(0.5 + 0.5 * std::cos(a1), h, 0.5 + 0.5 * std::sin(a1)),
                             m.shape_point(0.5 + 0.5 * std::cos(a2), h, 0.5 + 0.5 * std::sin(a2))});
        if (i % 8 == 0)
            lines.push_back({m.shape_point(0.5 + 0.5 * std::cos(a1), vb, 0.5 + 0.5 * std::sin(a1)),
                             m.shape_point(0.5 + 0.5 * std::cos(a1), vt, 0.5 + 0.5 * std::sin(a1))});
    }
}

void add_sphere(const GizmoMapper &m, const ProjectionSettings &p, std::vector<GizmoSegment> &lines)
{
    const double alpha = p.offset_x * 2.0 * pi;
    auto point = [&](double tv, double angle) {
        const double phi = (1.0 - m.height_of(tv)) * pi;
        const double rho = 0.5 * std::sin(phi);
        const double y = 0.5 * std::cos(phi) + 0.5;
        return m.shape_point(0.5 + rho * std::cos(angle), y, 0.5 + rho * std::sin(angle));
    };
    for (const double tv : {0.0, 0.5, 1.0})
        for (int i = 0; i < 32; ++i)
            lines.push_back(
                {point(tv, 2.0 * pi * i / 32.0 - alpha), point(tv, 2.0 * pi * (i + 1) / 32.0 - alpha)});
    for (const double tu : {0.0, 0.25, 0.5, 0.75}) {
        const double theta = 2.0 * pi * tu - alpha;
        for (int i = 0; i < 32; ++i)
            lines.push_back({point(i / 32.0, theta), point((i + 1) / 32.0, theta)});
    }
}

} // namespace

std::array<double, 3> MeshBounds::dims() const
{
    return {nonzero(max[0] - min[0]), nonzero(max[1] - min[1]), nonzero(max[2] - min[2])};
}

std::string param_text(const Record &params, const char *key, const std::string &fallback)
{
    if (!params.is_object())
        return fallback;
    const auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

double param_real(const Record &params, const char *key, double fallback)
{
    if (!params.is_object())
        return fallback;
    const auto it = params.find(key);
    return it != params.end() && it->is_number() ? it->get<double>() : fallback;
}

bool is_planar(const ProjectionSettings &p)
{
    return p.type.contains(QStringLiteral("Planar"));
}

bool is_cylindrical(const ProjectionSettings &p)
{
    return !is_planar(p) && p.type.contains(QStringLiteral("Cylindrical"));
}

bool is_spherical(const ProjectionSettings &p)
{
    return !is_planar(p) && !is_cylindrical(p) && p.type.contains(QStringLiteral("Spherical"));
}

PlanarFrame planar_frame(const QString &axis)
{
    switch (axis_letter(axis)) {
    case 0:
        return {2, 1};
    case 1:
        return {0, 2};
    default:
        return {0, 1};
    }
}

RoundFrame round_frame(const QString &axis)
{
    switch (axis_letter(axis)) {
    case 0:
        return {0, 1, 2};
    case 2:
        return {2, 0, 1};
    default:
        return {1, 0, 2};
    }
}

GizmoFrame gizmo_frame(const QString &axis, bool planar)
{
    const int letter = axis_letter(axis);
    if (planar) {
        switch (letter) {
        case 0:
            return {2, 1, 0};
        case 1:
            return {0, 2, 1};
        default:
            return {0, 1, 2};
        }
    }
    switch (letter) {
    case 0:
        return {1, 0, 2};
    case 2:
        return {0, 2, 1};
    default:
        return {0, 1, 2};
    }
}

std::optional<GizmoGeometry> gizmo_geometry(const Record &params, const MeshBounds &b)
{
    if (!params.is_object() || params.empty())
        return std::nullopt;
    const ProjectionSettings p = ProjectionSettings::from_record(params);
    const GizmoMapper m(p, b);
    GizmoGeometry g;
    const std::array<std::array<double, 2>, 4> corners = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (const double depth : {0.0, 1.0})
        for (const auto &c : corners)
            g.corners.push_back(m.texture_point(c[0], c[1], depth));
    std::array<double, 3> centre{};
    for (const auto &c : g.corners)
        for (int i = 0; i < 3; ++i)
            centre[i] += c[i] / 8.0;
    g.corners.push_back(centre);

    const auto &k = g.corners;
    if (is_planar(p)) {
        for (int i = 0; i < 4; ++i)
            g.lines.push_back({k[i], k[(i + 1) % 4]});
        g.lines.push_back({midpoint(k[0], k[1]), midpoint(k[2], k[3])});
        g.lines.push_back({midpoint(k[1], k[2]), midpoint(k[3], k[0])});
    } else if (is_cylindrical(p)) {
        add_cylinder(m, p, g.lines);
    } else if (is_spherical(p)) {
        g.colour = {1.0f, 0.0f, 1.0f};
        add_sphere(m, p, g.lines);
    } else {
        g.colour = {1.0f, 1.0f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            g.lines.push_back({k[i], k[(i + 1) % 4]});
            g.lines.push_back({k[4 + i], k[4 + (i + 1) % 4]});
            g.lines.push_back({k[i], k[4 + i]});
        }
    }
    return g;
}

Record dragged_projection(const Record &params, int handle, double dx, double dy)
{
    Record r = object_copy(params);
    if (handle >= 0 && handle < 8) {
        const double delta = -dy * 0.01;
        r["scale_u"] = std::max(0.01, param_real(r, "scale_u", 1.0) + delta);
        r["scale_v"] = std::max(0.01, param_real(r, "scale_v", 1.0) + delta);
    } else if (handle == 8) {
        r["offset_x"] = param_real(r, "offset_x", 0.0) + dx * 0.005;
        r["offset_y"] = param_real(r, "offset_y", 0.0) - dy * 0.005;
    }
    return r;
}

Record planar_default_record(bool with_offsets, bool with_rotation)
{
    Record r = Record::object();
    r["type"] = "Planar";
    r["axis"] = "+Z";
    r["scale_u"] = 1.0;
    r["scale_v"] = 1.0;
    if (with_offsets) {
        r["offset_x"] = 0.0;
        r["offset_y"] = 0.0;
    }
    if (with_rotation)
        r["rotation"] = 0.0;
    return r;
}

Record reset_projection_record()
{
    return planar_default_record(true, true);
}

Record fitted_projection(const Record &params, const MeshBounds &b,
                         const std::optional<std::array<int, 2>> &texture_size)
{
    const ProjectionSettings p = ProjectionSettings::from_record(params);
    const std::array<double, 3> ext = b.dims();
    const PlanarFrame pf = planar_frame(p.axis);
    double w = ext[pf.u];
    double h = ext[pf.v];
    double aspect = 1.0;
    if (texture_size)
        aspect = static_cast<double>((*texture_size)[0]) / nonzero(static_cast<double>((*texture_size)[1]));
    const bool cylindrical = p.type.contains(QStringLiteral("Cylindrical"));
    if (cylindrical || p.type.contains(QStringLiteral("Spherical"))) {
        const RoundFrame rf = round_frame(p.axis);
        const double d = std::max(ext[rf.a1], ext[rf.a2]);
        w = pi * d;
        h = cylindrical ? ext[rf.a] : pi * d / 2.0;
    }
    double scale_u = w / (h * aspect);
    if (!(scale_u > 0.0))
        scale_u = 1.0;
    Record r = object_copy(params);
    r["scale_u"] = py_round(scale_u, 3);
    r["scale_v"] = 1.0;
    r["offset_x"] = 0.0;
    r["offset_y"] = 0.0;
    r["rotation"] = 0.0;
    return r;
}

std::optional<int> nearest_handle(const std::vector<std::optional<std::array<double, 2>>> &window_points,
                                  double px, double py)
{
    std::optional<int> best;
    double best_distance = 40.0;
    for (std::size_t i = 0; i < window_points.size(); ++i) {
        if (!window_points[i])
            continue;
        const double d = std::hypot((*window_points[i])[0] - px, (*window_points[i])[1] - py);
        if (d < best_distance) {
            best_distance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

} // namespace zentile
