#pragma once
// The staging viewport's orbit camera: its matrices (column-major, as the fixed-function
// pipeline loads them), the projection of model points to window pixels, framing and
// the mouse and wheel moves. Pure maths, any thread.

#include "core/geometry/matrix4.h"

#include <array>
#include <optional>
#include <vector>

namespace zentile {

// The window position (x, y from the lower left, z depth) of a model point, as
// gluProject computes it; no value when the point's w is 0.
[[nodiscard]] std::optional<std::array<double, 3>> project_to_window(const std::array<double, 3> &point,
                                                                     const Mat4 &modelview,
                                                                     const Mat4 &projection,
                                                                     const std::array<int, 4> &viewport);

enum class DragButton { Left, Middle, Right, None };

struct OrbitCamera
{
    double rotation_x = 0.0; // degrees about X
    double rotation_y = 0.0; // degrees about Y
    // The orbit centre lies -zoom units in front of the camera.
    double zoom = -5.0;
    std::array<double, 3> model_center{0.0, 0.0, 0.0};

    // translate(0, 0, zoom) * rotate_x * rotate_y * translate(-model_center).
    [[nodiscard]] Mat4 camera_matrix() const;
    // A drag by (dx, dy) logical pixels, y down: the left button orbits, the middle
    // pans, the right one zooms while Alt is held. False when nothing changed.
    bool drag(DragButton button, bool alt, double dx, double dy);
    // One wheel step of angle_delta (120 per notch, forward positive).
    void wheel(double angle_delta);
    // Centres on the box of every point; zoom -1.5 x the largest extent, at most -2.0.
    // Returns the largest extent; no change (and no value) without points.
    std::optional<double> frame(const std::vector<std::array<float, 3>> &points);
};

} // namespace zentile
