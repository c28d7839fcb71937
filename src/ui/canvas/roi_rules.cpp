#include "ui/canvas/roi_rules.h"

#include <algorithm>
#include <cmath>

namespace zentile {

namespace {

bool near(double a, double b, double d)
{
    return std::abs(a - b) < d;
}

// max(lo, min(v, hi)) with hi < lo giving lo, where std::clamp is undefined.
double clamp_low(double v, double lo, double hi)
{
    return std::max(lo, std::min(v, hi));
}

} // namespace

namespace {

// One axis of the point snap: the value onto the near edge (lo first, then hi).
void snap_point_axis(double v, double lo, double hi, double d, double &out)
{
    if (near(v, lo, d))
        out = lo;
    else if (near(v, hi, d))
        out = hi;
}

// One axis of the block snap for an extent `size` starting at v: its start onto
// lo or hi, else its end onto hi or lo.
void snap_block_axis(double v, double size, double lo, double hi, double d, double &out)
{
    if (near(v, lo, d))
        out = lo;
    else if (near(v, hi, d))
        out = hi;
    else if (near(v + size, hi, d))
        out = hi - size;
    else if (near(v + size, lo, d))
        out = lo - size;
}

// The guides of one axis: start onto a guide, else (for a block) its end.
void snap_guides(double v, double size, bool block, const std::vector<double> *guides, double d, double &out)
{
    if (!guides)
        return;
    for (double g : *guides) {
        if (near(v, g, d))
            out = g;
        else if (block && near(v + size, g, d))
            out = g - size;
    }
}

} // namespace

QPointF point_snap(QPointF p, double d, const SnapSources &src)
{
    double tx = p.x();
    double ty = p.y();
    for (const QRectF &r : src.rects) {
        snap_point_axis(p.x(), r.left(), r.right(), d, tx);
        snap_point_axis(p.y(), r.top(), r.bottom(), d, ty);
    }
    snap_guides(p.x(), 0.0, false, src.guides_v, d, tx);
    snap_guides(p.y(), 0.0, false, src.guides_h, d, ty);
    return {tx, ty};
}

QPointF block_snap(QPointF corner, QSizeF size, double d, const SnapSources &src)
{
    double tx = corner.x();
    double ty = corner.y();
    for (int i = 0; i < int(src.rects.size()); ++i) {
        if (i == src.skip)
            continue;
        const QRectF &r = src.rects[std::size_t(i)];
        snap_block_axis(corner.x(), size.width(), r.left(), r.right(), d, tx);
        snap_block_axis(corner.y(), size.height(), r.top(), r.bottom(), d, ty);
    }
    snap_guides(corner.x(), size.width(), true, src.guides_v, d, tx);
    snap_guides(corner.y(), size.height(), true, src.guides_h, d, ty);
    return {tx, ty};
}

std::optional<QRectF> drawn_roi(QPointF a, QPointF b)
{
    const double x0 = std::clamp(a.x(), 0.0, 1.0);
    const double y0 = std::clamp(a.y(), 0.0, 1.0);
    const double x1 = std::clamp(b.x(), 0.0, 1.0);
    const double y1 = std::clamp(b.y(), 0.0, 1.0);
    const QRectF r(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
    if (r.width() > kRoiMinSize && r.height() > kRoiMinSize)
        return r;
    return std::nullopt;
}

QPointF clamp_roi_corner(QPointF corner, QSizeF size)
{
    return {clamp_low(corner.x(), 0.0, 1.0 - size.width()), clamp_low(corner.y(), 0.0, 1.0 - size.height())};
}

} // namespace zentile
