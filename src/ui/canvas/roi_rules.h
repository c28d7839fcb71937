#pragma once
// Pure ROI rules of the canvas: point and block snapping, the drawn-ROI rule and
// the move clamp. Rectangles are normalised (x, y, w, h), y down.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace zentile {

inline constexpr double kRoiSnapPress = 0.035;
inline constexpr double kRoiSnapDrawing = 0.02;
inline constexpr double kRoiSnapRelease = 0.035;
inline constexpr double kRoiSnapMove = 0.035;
inline constexpr double kRoiMinSize = 0.01;

// What ROIs snap to: rectangles in order (box ROIs first in box mode, then cut
// lines) and the guides.
struct SnapSources
{
    std::vector<QRectF> rects;
    int skip = -1; // index in rects of the ROI being moved, -1 for none
    const std::vector<double> *guides_v = nullptr;
    const std::vector<double> *guides_h = nullptr;
};

// A corner of a new ROI: each rectangle (tested with the unsnapped point) may move
// x to its left or right and y to its top or bottom; guides come last and win.
[[nodiscard]] QPointF point_snap(QPointF p, double d, const SnapSources &src);
// The top-left corner of a moved ROI of `size`: left or right edge onto any
// rectangle edge, then guides.
[[nodiscard]] QPointF block_snap(QPointF corner, QSizeF size, double d, const SnapSources &src);
// The ROI spanned by two corners clamped to 0..1, or none when not both sides > 0.01.
[[nodiscard]] std::optional<QRectF> drawn_roi(QPointF a, QPointF b);
// A top-left corner clamped so a w x h ROI stays within 0..1 (0 when it is wider).
[[nodiscard]] QPointF clamp_roi_corner(QPointF corner, QSizeF size);

} // namespace zentile
