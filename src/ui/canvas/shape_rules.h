#pragma once
// Pure shape-editing rules of the canvas: the draw box with its modifiers and the
// guide snap of shape points.

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <vector>

namespace zentile {

inline constexpr double kShapeGuideSnap = 0.02;
inline constexpr double kShapeMinSize = 0.005;
inline constexpr double kShapeNudge = 0.002;
inline constexpr double kShapeNudgeShift = 0.01;

// The box (x0, y0)-(x1, y1), unordered, drawn from start to current: Shift makes it
// square on screen for the image aspect (width / height), Alt makes start the centre.
[[nodiscard]] QRectF compute_draw_box(QPointF start, QPointF current, double aspect,
                                      Qt::KeyboardModifiers mods);
// Each vertical guide, then each horizontal one, within 0.02 (cumulative).
[[nodiscard]] QPointF guide_snap_shape_point(QPointF p, const std::vector<double> &guides_v,
                                             const std::vector<double> &guides_h);

} // namespace zentile
