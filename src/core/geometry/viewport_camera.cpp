#include "core/geometry/viewport_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zentile {

Mat4 identity_matrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Mat4 multiply(const Mat4 &a, const Mat4 &b)
{
    Mat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = s;
        }
    return r;
}

Mat4 translation_matrix(double x, double y, double z)
{
    Mat4 m = identity_matrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Mat4 rotation_matrix(double degrees, double x, double y, double z)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double t = 1.0 - c;
    return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0,
            x * y * t - z * s, y * y * t + c,     y * z * t + x * s, 0,
            x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
            0,                 0,                 0,                 1};
}

Mat4 perspective_matrix(double fovy, double aspect, double z_near, double z_far)
{
    const double f = 1.0 / std::tan(fovy * std::numbers::pi / 360.0);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (z_far + z_near) / (z_near - z_far);
    m[11] = -1.0;
    m[14] = 2.0 * z_far * z_near / (z_near - z_far);
    return m;
}

Mat4 ortho_matrix(double left, double right, double bottom, double top, double z_near, double z_far)
{
    Mat4 m = identity_matrix();
    m[0] = 2.0 / (right - left);
    m[5] = 2.0 / (top - bottom);
    m[10] = -2.0 / (z_far - z_near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(z_far + z_near) / (z_far - z_near);
    return m;
}

std::optional<std::array<double, 3>> project_to_window(const std::array<double, 3> &p,
                                                        const Mat4 &modelview, const Mat4 &projection,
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
