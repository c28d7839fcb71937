#include "core/geometry/viewport_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zentile {

std::optional<std::array<double, 3>> project_to_window(const std::array<double, 3> &p, const Mat4 &modelview,
                                                       const Mat4 &projection,
                                                       const std::array<int, 4> &viewport)
{
    const Mat4 m = multiply(projection, modelview);
    double v[4];
    for (int row = 0; row < 4; ++row)
        v[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    if (v[3] == 0.0)
        return std::nullopt;
    const double x = v[0] / v[3];
    const double y = v[1] / v[3];
    const double z = v[2] / v[3];
    return std::array<double, 3>{viewport[0] + (x * 0.5 + 0.5) * viewport[2],
                                 viewport[1] + (y * 0.5 + 0.5) * viewport[3], z * 0.5 + 0.5};
}

Mat4 OrbitCamera::camera_matrix() const
{
    Mat4 m = translation_matrix(0.0, 0.0, zoom);
    m = multiply(m, rotation_matrix(rotation_x, 1.0, 0.0, 0.0));
    m = multiply(m, rotation_matrix(rotation_y, 0.0, 1.0, 0.0));
    return multiply(m, translation_matrix(-model_center[0], -model_center[1], -model_center[2]));
}

bool OrbitCamera::drag(DragButton button, bool alt, double dx, double dy)
{
    switch (button) {
    case DragButton::Left:
        rotation_x += dy * 0.5;
        rotation_y += dx * 0.5;
        return true;
    case DragButton::Middle: {
        const double s = std::max(0.01, std::abs(zoom) * 0.002);
        model_center[0] -= dx * s;
        model_center[1] += dy * s;
        return true;
    }
    case DragButton::Right:
        if (!alt)
            return false;
        zoom -= (dx - dy) * 0.005 * std::max(0.5, std::abs(zoom));
        return true;
    case DragButton::None:
        break;
    }
    return false;
}

void OrbitCamera::wheel(double angle_delta)
{
    zoom += (angle_delta / 120.0) * 0.3;
}

std::optional<double> OrbitCamera::frame(const std::vector<std::array<float, 3>> &points)
{
    if (points.empty())
        return std::nullopt;
    std::array<float, 3> lo = points.front();
    std::array<float, 3> hi = points.front();
    for (const auto &p : points)
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    double max_dim = 0.0;
    for (int i = 0; i < 3; ++i) {
        model_center[i] = (static_cast<double>(lo[i]) + hi[i]) / 2.0;
        max_dim = std::max(max_dim, static_cast<double>(hi[i]) - lo[i]);
    }
    zoom = std::min(-1.5 * max_dim, -2.0);
    return max_dim;
}

} // namespace zentile
