#include "ui/canvas/roi_rules.h"

#include <algorithm>
#include <cmath>

namespace zentile {

namespace {

bool near(double a, double b, double d) { return std::abs(a - b) < d; }

// max(lo, min(v, hi)) with hi < lo giving lo, where std::clamp is undefined.
double clamp_low(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

QPointF point_snap(QPointF p, double d, const SnapSources &src)
{
    double tx = p.x();
    double ty = p.y();
    for (const QRectF &r : src.rects) {
        if (near(p.x(), r.left(), d))
            tx = r.left();
        else if (near(p.x(), r.right(), d))
            tx = r.right();
        if (near(p.y(), r.top(), d))
            ty = r.top();
        else if (near(p.y(), r.bottom(), d))
            ty = r.bottom();
    }
    if (src.guides_v)
        for (double g : *src.guides_v)
            if (near(p.x(), g, d))
                tx = g;
    if (src.guides_h)
        for (double g : *src.guides_h)
            if (near(p.y(), g, d))
                ty = g;
    return {tx, ty};
}

QPointF block_snap(QPointF corner, QSizeF size, double d, const SnapSources &src)
{
    const double nx = corner.x();
    const double ny = corner.y();
    const double w = size.width();
    const double h = size.height();
    double tx = nx;
    double ty = ny;
    for (int i = 0; i < int(src.rects.size()); ++i) {
        if (i == src.skip)
            continue;
        const QRectF &r = src.rects[std::size_t(i)];
        if (near(nx, r.left(), d))
            tx = r.left();
        else if (near(nx, r.right(), d))
            tx = r.right();
        else if (near(nx + w, r.right(), d))
            tx = r.right() - w;
        else if (near(nx + w, r.left(), d))
            tx = r.left() - w;
        if (near(ny, r.top(), d))
            ty = r.top();
        else if (near(ny, r.bottom(), d))
            ty = r.bottom();
        else if (near(ny + h, r.bottom(), d))
            ty = r.bottom() - h;
        else if (near(ny + h, r.top(), d))
            ty = r.top() - h;
    }
    if (src.guides_v)
        for (double g : *src.guides_v) {
            if (near(nx, g, d))
                tx = g;
            else if (near(nx + w, g, d))
                tx = g - w;
        }
    if (src.guides_h)
        for (double g : *src.guides_h) {
            if (near(ny, g, d))
                ty = g;
            else if (near(ny + h, g, d))
                ty = g - h;
        }
    return {tx, ty};
}

std::optional<QRectF> drawn_roi(QPointF a, QPointF b)
{
    const double x0 = std::clamp(a.x(), 0.0, 1.0);
    const double y0 = std::clamp(a.y(), 0.0, 1.0);
    const double x1 = std::clamp(b.x(), 0.0, 1.0);
    const double y1 = std::clamp(b.y(), 0.0, 1.0);
    const QRectF r(QPointF(std::min(x0, x1), std::min(y0, y1)),
                   QPointF(std::max(x0, x1), std::max(y0, y1)));
    if (r.width() > kRoiMinSize && r.height() > kRoiMinSize)
        return r;
    return std::nullopt;
}

QPointF clamp_roi_corner(QPointF corner, QSizeF size)
{
    return {clamp_low(corner.x(), 0.0, 1.0 - size.width()),
            clamp_low(corner.y(), 0.0, 1.0 - size.height())};
}

} // namespace zentile
