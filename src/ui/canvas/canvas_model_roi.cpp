// ROI editing of the canvas: drawing, moving, nudging (single and box ROIs).
#include "ui/canvas/canvas_model.h"

#include <cmath>

namespace zentile {

namespace {

bool contains_edges(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

void CanvasModel::set_roi_mode(bool enabled)
{
    mode_roi = enabled;
    _set_cursor(enabled ? Qt::CrossCursor : Qt::ArrowCursor);
    _request_repaint();
}

void CanvasModel::set_multi_roi_mode(bool enabled)
{
    multi_roi_mode = enabled;
    _request_repaint();
}

void CanvasModel::set_roi_rect(const std::optional<QRectF> &rect)
{
    roi_rect = rect;
    _request_repaint();
}

SnapSources CanvasModel::_snap_sources(int skip) const
{
    SnapSources src;
    if (multi_roi_mode)
        src.rects = multi_roi_rects;
    else
        skip = -1;
    src.rects.insert(src.rects.end(), snap_lines.begin(), snap_lines.end());
    src.skip = skip;
    src.guides_v = &guides_v;
    src.guides_h = &guides_h;
    return src;
}

void CanvasModel::_roi_press(QPointF p)
{
    if (multi_roi_mode) {
        for (int i = int(multi_roi_rects.size()) - 1; i >= 0; --i) {
            const QRectF r = multi_roi_rects[std::size_t(i)];
            if (contains_edges(r, p)) {
                active_roi_index = i;
                dragging_roi = RoiDrag{i, p - r.topLeft(), p, r};
                _request_repaint();
                return;
            }
        }
    } else if (roi_rect && contains_edges(*roi_rect, p)) {
        dragging_roi = RoiDrag{-1, p - roi_rect->topLeft(), p, *roi_rect};
        _request_repaint();
        return;
    }
    roi_start = point_snap(p, kRoiSnapPress, _snap_sources(-1));
    roi_current = roi_start;
    drawing_roi = true;
    if (multi_roi_mode)
        active_roi_index = -1;
    else
        roi_rect.reset();
    _request_repaint();
}

void CanvasModel::_roi_drag_move(QPointF p)
{
    const RoiDrag &d = *dragging_roi;
    const bool box = d.index >= 0;
    if (box && d.index >= int(multi_roi_rects.size())) {
        dragging_roi.reset();
        return;
    }
    if (!box && !roi_rect) {
        dragging_roi.reset();
        return;
    }
    const QSizeF size = d.original.size();
    QPointF corner = p - d.offset;
    if ((box && multi_roi_mode) || (!box && roi_rect))
        corner = block_snap(corner, size, kRoiSnapMove, _snap_sources(box ? d.index : -1));
    if (_mods() & Qt::ShiftModifier) {
        const double dx = p.x() - d.press.x();
        const double dy = p.y() - d.press.y();
        if (std::abs(dx) > std::abs(dy))
            corner.setY(d.original.top());
        else
            corner.setX(d.original.left());
    }
    corner = clamp_roi_corner(corner, size);
    if (box) {
        multi_roi_rects[std::size_t(d.index)].moveTopLeft(corner);
    } else {
        roi_rect->moveTopLeft(corner);
        _emit_roi_changed(*roi_rect);
    }
    _request_repaint();
}

void CanvasModel::_roi_release(QPointF p)
{
    if (dragging_roi) {
        const bool box = dragging_roi->index >= 0;
        dragging_roi.reset();
        if (box)
            _emit_multi_rois_changed();
        _request_repaint();
        return;
    }
    if (!drawing_roi)
        return;
    drawing_roi = false;
    roi_current = point_snap(p, kRoiSnapRelease, _snap_sources(-1));
    const std::optional<QRectF> r = drawn_roi(*roi_start, *roi_current);
    roi_start.reset();
    roi_current.reset();
    if (multi_roi_mode) {
        if (r) {
            multi_roi_rects.push_back(*r);
            active_roi_index = int(multi_roi_rects.size()) - 1;
            _emit_multi_rois_changed();
        }
    } else {
        roi_rect = r;
        _emit_roi_changed(r.value_or(QRectF()));
    }
    _request_repaint();
}

void CanvasModel::_roi_nudge(int key, Qt::KeyboardModifiers mods)
{
    const double steps = (mods & Qt::ShiftModifier) ? 10.0 : 1.0;
    const double dx = steps / image_size.width();
    const double dy = steps / image_size.height();
    QPointF corner = roi_rect->topLeft();
    switch (key) {
    case Qt::Key_Left:
        corner.rx() -= dx;
        break;
    case Qt::Key_Right:
        corner.rx() += dx;
        break;
    case Qt::Key_Up:
        corner.ry() -= dy;
        break;
    default:
        corner.ry() += dy;
        break;
    }
    roi_rect->moveTopLeft(clamp_roi_corner(corner, roi_rect->size()));
    _emit_roi_changed(*roi_rect);
    _request_repaint();
}

} // namespace zentile
