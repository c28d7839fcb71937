// ROI editing of the canvas: drawing, moving, nudging (single and box ROIs).
#include "ui/canvas/canvas_model.h"

#include "core/project/project_state.h"

#include <cmath>

namespace zentile {

namespace {

bool contains_edges(const QRectF &r, QPointF p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

QRectF qrect_of(const NormRect &r)
{
    return QRectF(r.x, r.y, r.w, r.h);
}

NormRect norm_of(const QRectF &r)
{
    return NormRect{r.x(), r.y(), r.width(), r.height()};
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
    _rois->set_roi(rect ? std::optional<NormRect>(norm_of(*rect)) : std::nullopt);
    _request_repaint();
}

void CanvasModel::set_multi_roi_rects(const std::vector<QRectF> &rects)
{
    std::vector<NormRect> rois;
    rois.reserve(rects.size());
    for (const QRectF &r : rects)
        rois.push_back(norm_of(r));
    _rois->set_multi_rois(std::move(rois));
    _request_repaint();
}

std::optional<QRectF> CanvasModel::roi_rect() const
{
    const std::optional<NormRect> &roi = _rois->roi();
    return roi ? std::optional<QRectF>(qrect_of(*roi)) : std::nullopt;
}

std::vector<QRectF> CanvasModel::multi_roi_rects() const
{
    std::vector<QRectF> rects;
    rects.reserve(_rois->multi_rois().size());
    for (const NormRect &r : _rois->multi_rois())
        rects.push_back(qrect_of(r));
    if (dragging_roi && dragging_roi->index >= 0 && dragging_roi->index < int(rects.size()))
        rects[std::size_t(dragging_roi->index)] = dragging_roi->current;
    return rects;
}

SnapSources CanvasModel::_snap_sources(int skip) const
{
    SnapSources src;
    if (multi_roi_mode)
        src.rects = multi_roi_rects();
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
    const std::optional<QRectF> roi = roi_rect();
    if (multi_roi_mode) {
        const std::vector<QRectF> rects = multi_roi_rects();
        for (int i = int(rects.size()) - 1; i >= 0; --i) {
            const QRectF r = rects[std::size_t(i)];
            if (contains_edges(r, p)) {
                active_roi_index = i;
                dragging_roi = RoiDrag{i, p - r.topLeft(), p, r, r};
                _request_repaint();
                return;
            }
        }
    } else if (roi && contains_edges(*roi, p)) {
        dragging_roi = RoiDrag{-1, p - roi->topLeft(), p, *roi, *roi};
        _request_repaint();
        return;
    }
    roi_start = point_snap(p, kRoiSnapPress, _snap_sources(-1));
    roi_current = roi_start;
    drawing_roi = true;
    if (multi_roi_mode)
        active_roi_index = -1;
    else if (roi)
        set_roi_rect(std::nullopt); // the new one replaces it at the release
    _request_repaint();
}

void CanvasModel::_roi_drag_move(QPointF p)
{
    RoiDrag &d = *dragging_roi;
    const bool box = d.index >= 0;
    if (box && d.index >= int(_rois->multi_rois().size())) {
        dragging_roi.reset();
        return;
    }
    std::optional<QRectF> roi = roi_rect();
    if (!box && !roi) {
        dragging_roi.reset();
        return;
    }
    const QSizeF size = d.original.size();
    QPointF corner = p - d.offset;
    if ((box && multi_roi_mode) || (!box && roi))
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
        d.current.moveTopLeft(corner); // the state takes it at the release
    } else {
        roi->moveTopLeft(corner);
        set_roi_rect(roi);
        _emit_roi_changed(*roi);
    }
    _request_repaint();
}

void CanvasModel::_roi_release(QPointF p)
{
    if (dragging_roi) {
        const bool box = dragging_roi->index >= 0;
        const std::vector<QRectF> rects = multi_roi_rects();
        dragging_roi.reset();
        if (box) {
            set_multi_roi_rects(rects);
            _emit_multi_rois_changed();
        }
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
            std::vector<QRectF> rects = multi_roi_rects();
            rects.push_back(*r);
            set_multi_roi_rects(rects);
            active_roi_index = int(rects.size()) - 1;
            _emit_multi_rois_changed();
        }
    } else {
        set_roi_rect(r);
        _emit_roi_changed(r.value_or(QRectF()));
    }
    _request_repaint();
}

void CanvasModel::_roi_nudge(int key, Qt::KeyboardModifiers mods)
{
    const double steps = (mods & Qt::ShiftModifier) ? 10.0 : 1.0;
    const double dx = steps / image_size.width();
    const double dy = steps / image_size.height();
    QRectF roi = *roi_rect();
    QPointF corner = roi.topLeft();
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
    roi.moveTopLeft(clamp_roi_corner(corner, roi.size()));
    set_roi_rect(roi);
    _emit_roi_changed(roi);
    _request_repaint();
}

} // namespace zentile
