#include "ui/canvas/canvas_model.h"

#include "core/project/project_state.h"

#include <QGuiApplication>

namespace zentile {

CanvasModel::CanvasModel(ProjectState *rois)
    : modifiers([] { return QGuiApplication::keyboardModifiers(); }),
      _own_rois(rois ? nullptr : std::make_unique<ProjectState>()), _rois(rois ? rois : _own_rois.get())
{}

CanvasModel::~CanvasModel() = default;

CanvasView CanvasModel::view() const
{
    return CanvasView{widget_size, image_size, zoom_factor, pan_offset};
}

Qt::KeyboardModifiers CanvasModel::_mods() const
{
    return modifiers ? modifiers() : Qt::KeyboardModifiers();
}

double CanvasModel::_aspect() const
{
    return has_image() ? double(image_size.width()) / image_size.height() : 1.0;
}

void CanvasModel::set_bg(const QString &color)
{
    bg_color = color;
    _request_repaint();
}

void CanvasModel::set_highlights(std::vector<std::array<double, 4>> boxes)
{
    highlights = std::move(boxes);
    _request_repaint();
}

void CanvasModel::clear_highlight()
{
    highlights.clear();
    _request_repaint();
}

void CanvasModel::fit_zoom()
{
    CanvasView v = view();
    if (!v.has_image())
        return;
    v.fit();
    zoom_factor = v.zoom;
    pan_offset = v.pan;
    _request_repaint();
}

void CanvasModel::wheel(QPointF pos, int angle_delta_y)
{
    CanvasView v = view();
    if (!v.has_image())
        return;
    v.zoom_at(pos, angle_delta_y);
    zoom_factor = v.zoom;
    pan_offset = v.pan;
    _request_repaint();
}

// --- Undo ----------------------------------------------------------------------

CanvasSnapshot CanvasModel::_capture_state() const
{
    CanvasSnapshot s;
    s.shapes.reserve(shapes.size());
    for (const auto &shape : shapes)
        s.shapes.push_back(shape->to_dict());
    s.roi_rect = roi_rect();
    s.multi_roi_rects = multi_roi_rects();
    s.guides_h = guides_h;
    s.guides_v = guides_v;
    return s;
}

void CanvasModel::push_undo()
{
    _undo_stack.push(_capture_state());
}

void CanvasModel::clear_undo()
{
    _undo_stack.clear();
}

void CanvasModel::undo()
{
    std::optional<CanvasSnapshot> s = _undo_stack.pop();
    if (!s)
        return;
    std::vector<std::shared_ptr<MaskShape>> rebuilt;
    for (const Json &record : s->shapes)
        if (std::unique_ptr<MaskShape> shape = MaskShape::from_dict(record))
            rebuilt.push_back(std::move(shape));
    shapes = std::move(rebuilt);
    end_shape_interaction();
    _active_polygon.reset();
    dragging_roi.reset();
    set_roi_rect(s->roi_rect);
    set_multi_roi_rects(s->multi_roi_rects);
    if (active_roi_index >= int(s->multi_roi_rects.size()))
        active_roi_index = -1;
    guides_h = std::move(s->guides_h);
    guides_v = std::move(s->guides_v);
    _emit_roi_changed(s->roi_rect.value_or(QRectF()));
    _emit_multi_rois_changed();
    _emit_shapes_changed();
    _emit_shape_selection_changed();
    _request_repaint();
}

// --- Event dispatch ------------------------------------------------------------

void CanvasModel::mouse_press(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    struct StorePos
    {
        CanvasModel &m;
        QPoint p;
        ~StorePos() { m.last_mouse_pos = p; }
    } store{*this, pos};

    if (button != Qt::LeftButton)
        return;
    push_undo();
    if (const auto strip = ruler_strip_at(pos)) {
        _dragging_guide = strip;
        _request_repaint();
        return;
    }
    const bool image = has_image();
    if (image && (mods & Qt::ControlModifier)) {
        if (const auto picked = pick_guide(guides_h, guides_v, pos, view().display_rect())) {
            _dragging_guide = picked;
            _request_repaint();
            return;
        }
    }
    if (!image)
        return;
    const QPointF p = _widget_to_norm(pos);
    if (mode_roi) {
        _roi_press(p);
        return;
    }
    if (shape_tool != QLatin1String("select")) {
        _tool_press(p);
        return;
    }
    if (_select_press(p, mods))
        return;
    drag_start = pos;
    drag_current = pos;
}

void CanvasModel::mouse_move(QPoint pos, Qt::MouseButtons buttons)
{
    const QPointF p = _widget_to_norm(pos);
    if (_dragging_guide) {
        last_mouse_pos = pos;
        _request_repaint();
        return;
    }
    if (mode_roi && dragging_roi) {
        _roi_drag_move(p);
        return;
    }
    if (mode_roi && drawing_roi) {
        roi_current = point_snap(p, kRoiSnapDrawing, _snap_sources(-1));
        _request_repaint();
        return;
    }
    const bool left = buttons & Qt::LeftButton;
    if (_shape_drawing) {
        _shape_current_n = guide_snap_shape_point(p, guides_v, guides_h);
        last_mouse_pos = pos;
        _request_repaint();
        return;
    }
    if (_resizing_shape && left) {
        _resizing_shape->resize_handle(_resize_handle_id, p.x(), p.y(), bool(_mods() & Qt::ShiftModifier));
        last_mouse_pos = pos;
        _emit_shapes_changed();
        _request_repaint();
        return;
    }
    if (_dragging_shape && left) {
        _shape_drag_move(p);
        last_mouse_pos = pos;
        _request_repaint();
        return;
    }
    if (buttons & (Qt::RightButton | Qt::MiddleButton)) {
        pan_offset += pos - last_mouse_pos;
        _request_repaint();
    } else if (left && drag_start) {
        drag_current = pos;
        _request_repaint();
    }
    last_mouse_pos = pos;
    if (shape_tool != QLatin1String("select"))
        _request_repaint();
}

void CanvasModel::mouse_release(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods)
{
    if (_dragging_guide) {
        const GuideAxis axis = *_dragging_guide;
        _dragging_guide.reset();
        if (guide_kept(axis, pos)) {
            const QPointF n = _widget_to_norm(pos);
            if (axis == GuideAxis::Horizontal)
                guides_h.push_back(n.y());
            else
                guides_v.push_back(n.x());
        }
        _request_repaint();
        return;
    }
    if (button != Qt::LeftButton)
        return;
    if (mode_roi) {
        _roi_release(_widget_to_norm(pos));
        return;
    }
    if (_shape_drawing) {
        _finish_shape_drawing();
        return;
    }
    if (_resizing_shape) {
        _resizing_shape.reset();
        _resize_handle_id.clear();
        _emit_shapes_changed();
        _request_repaint();
        return;
    }
    if (_dragging_shape) {
        _dragging_shape.reset();
        _emit_shapes_changed();
        _request_repaint();
        return;
    }
    if (drag_start) {
        if (has_image())
            _finish_click_or_marquee(pos, mods);
        drag_start.reset();
        drag_current.reset();
        _request_repaint();
    }
}

void CanvasModel::_finish_click_or_marquee(QPoint pos, Qt::KeyboardModifiers mods)
{
    const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    const CanvasView v = view();
    if (classify_gesture(*drag_start, pos) == Gesture::Click) {
        const QPointF px = v.widget_to_image(pos);
        if (px.x() >= 0 && px.x() <= v.image.width() && px.y() >= 0 && px.y() <= v.image.height())
            _emit_clicked_at(px.x() / v.image.width(), px.y() / v.image.height(), ctrl, shift);
        return;
    }
    const QPointF a = v.widget_to_norm(*drag_start);
    const QPointF b = v.widget_to_norm(*drag_current);
    _emit_selection_rect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()),
                         std::max(a.y(), b.y()), ctrl, shift);
}

static bool is_arrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool CanvasModel::wants_key(int key) const
{
    return is_arrow(key) && mode_roi && roi_rect() && has_image();
}

bool CanvasModel::key_press(int key, Qt::KeyboardModifiers mods)
{
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt)
        _request_repaint();
    if (wants_key(key)) {
        _roi_nudge(key, mods);
        return true;
    }
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        if (std::vector<QRectF> rects = multi_roi_rects();
            multi_roi_mode && active_roi_index >= 0 && active_roi_index < int(rects.size())) {
            rects.erase(rects.begin() + active_roi_index);
            set_multi_roi_rects(rects);
            active_roi_index = -1;
            _emit_multi_rois_changed();
            _request_repaint();
            return true;
        }
        for (const auto &shape : shapes)
            if (shape->selected) {
                delete_selected_shapes();
                break;
            }
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (_active_polygon) {
            std::erase(shapes, std::static_pointer_cast<MaskShape>(_active_polygon));
            _active_polygon.reset();
            _request_repaint();
            return true;
        }
        for (const auto &shape : shapes)
            shape->selected = false;
        _request_repaint();
    }
    return false;
}

void CanvasModel::key_release(int key)
{
    if (key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt)
        _request_repaint();
}

} // namespace zentile
