#include "ui/canvas/shape_rules.h"

#include <cmath>

namespace zentile {

QRectF compute_draw_box(QPointF start, QPointF current, double aspect, Qt::KeyboardModifiers mods)
{
    const double sx = start.x();
    const double sy = start.y();
    double cx = current.x();
    double cy = current.y();
    if (mods & Qt::ShiftModifier) {
        const double vw = std::abs(cx - sx) * aspect;
        const double vh = std::abs(cy - sy);
        if (vw > vh)
            cy = sy + (cy > sy ? 1.0 : -1.0) * std::abs(cx - sx) * aspect;
        else
            cx = sx + (cx > sx ? 1.0 : -1.0) * std::abs(cy - sy) / aspect;
    }
    if (mods & Qt::AltModifier)
        return QRectF(QPointF(2 * sx - cx, 2 * sy - cy), QPointF(cx, cy));
    return QRectF(QPointF(sx, sy), QPointF(cx, cy));
}

QPointF guide_snap_shape_point(QPointF p, const std::vector<double> &guides_v,
                               const std::vector<double> &guides_h)
{
    double x = p.x();
    double y = p.y();
    for (double g : guides_v)
        if (std::abs(x - g) < kShapeGuideSnap)
            x = g;
    for (double g : guides_h)
        if (std::abs(y - g) < kShapeGuideSnap)
            y = g;
    return {x, y};
}

} // namespace zentile
