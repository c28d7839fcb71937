#pragma once
// The 4 x 4 matrix helpers of both viewers, column-major (element [col * 4 + row]) as
// OpenGL loads them, in double (the staging viewport's fixed-function pipeline) or
// float (the studio viewer's programs). Angles and trigonometry are worked in double
// and the results rounded once. Pure; any thread.

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <type_traits>
#include <utility>

namespace zentile {

template <class T>
using Matrix4 = std::array<T, 16>;

using Mat4 = Matrix4<double>;
using Mat4f = Matrix4<float>;

template <class T = double>
[[nodiscard]] Matrix4<T> identity_matrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// a x b.
template <class T>
[[nodiscard]] Matrix4<T> multiply(const Matrix4<T> &a, const Matrix4<T> &b)
{
    Matrix4<T> r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            T s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = s;
        }
    return r;
}

// The builders take their element type (double unless named) from the caller, not
// from the arguments, so that whole-number arguments give the same matrix.
template <class T = double>
[[nodiscard]] Matrix4<T> translation_matrix(std::type_identity_t<T> x, std::type_identity_t<T> y,
                                            std::type_identity_t<T> z)
{
    Matrix4<T> m = identity_matrix<T>();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A turn by degrees about a unit axis, as glRotated builds it.
template <class T = double>
[[nodiscard]] Matrix4<T> rotation_matrix(double degrees, double x, double y, double z)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double t = 1.0 - c;
    const std::array<double, 16> m{x * x * t + c,
                                   y * x * t + z * s,
                                   x * z * t - y * s,
                                   0,
                                   x * y * t - z * s,
                                   y * y * t + c,
                                   y * z * t + x * s,
                                   0,
                                   x * z * t + y * s,
                                   y * z * t - x * s,
                                   z * z * t + c,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1};
    Matrix4<T> out{};
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = static_cast<T>(m[i]);
    return out;
}

// gluPerspective: vertical field of view in degrees.
template <class T = double>
[[nodiscard]] Matrix4<T> perspective_matrix(std::type_identity_t<T> fovy, std::type_identity_t<T> aspect,
                                            std::type_identity_t<T> z_near, std::type_identity_t<T> z_far)
{
    const T f = static_cast<T>(1.0 / std::tan(double(fovy) * std::numbers::pi / 360.0));
    Matrix4<T> m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (z_far + z_near) / (z_near - z_far);
    m[11] = -1;
    m[14] = T(2) * z_far * z_near / (z_near - z_far);
    return m;
}

// glOrtho.
template <class T = double>
[[nodiscard]] Matrix4<T> ortho_matrix(std::type_identity_t<T> left, std::type_identity_t<T> right,
                                      std::type_identity_t<T> bottom, std::type_identity_t<T> top,
                                      std::type_identity_t<T> z_near, std::type_identity_t<T> z_far)
{
    Matrix4<T> m = identity_matrix<T>();
    m[0] = T(2) / (right - left);
    m[5] = T(2) / (top - bottom);
    m[10] = T(-2) / (z_far - z_near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(z_far + z_near) / (z_far - z_near);
    return m;
}

// The inverse (Gauss-Jordan with partial pivoting, in double), or no value when the
// matrix is singular.
template <class T>
[[nodiscard]] std::optional<Matrix4<T>> inverse_matrix(const Matrix4<T> &m)
{
    // Worked on the transpose's rows: the inverse of the transpose is the transpose of
    // the inverse, so the same element order comes back.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[static_cast<std::size_t>(r * 4 + c)];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (!(std::fabs(a[pivot][col]) > 1e-12))
            return std::nullopt;
        if (pivot != col)
            for (int c = 0; c < 8; ++c)
                std::swap(a[col][c], a[pivot][c]);
        const double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c)
            a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    Matrix4<T> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[static_cast<std::size_t>(r * 4 + c)] = static_cast<T>(a[r][c + 4]);
    return out;
}

} // namespace zentile
