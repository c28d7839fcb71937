// Shape editing of the canvas: tools, selection, drag, resize, deletion.
#include "ui/canvas/canvas_model.h"

#include <algorithm>
#include <cmath>

namespace zentile {

void apply_blend_mode(MaskShape &shape, const QString &blend_mode)
{
    shape.blend_mode = blend_mode;
    if (blend_mode == QLatin1String("subtract")) {
        shape.color = QColor(255, 50, 50, 180);
        shape.fill_color = QColor(255, 50, 50, 40);
    }
}

void CanvasModel::set_shape_tool(const QString &tool)
{
    shape_tool = tool;
    if (tool != QLatin1String("polygon"))
        end_polygon_drawing();
    _set_cursor(tool == QLatin1String("select") ? Qt::ArrowCursor : Qt::CrossCursor);
    _request_repaint();
}

void CanvasModel::end_shape_interaction()
{
    _dragging_shape.reset();
    _resizing_shape.reset();
    _resize_handle_id.clear();
}

void CanvasModel::_deselect_all()
{
    for (const auto &shape : shapes)
        shape->selected = false;
}

void CanvasModel::_tool_press(QPointF raw)
{
    const QPointF p = guide_snap_shape_point(raw, guides_v, guides_h);
    const QString blend = (_mods() & Qt::ControlModifier) ? QStringLiteral("subtract") : QStringLiteral("add");
    if (shape_tool == QLatin1String("rect") || shape_tool == QLatin1String("ellipse")) {
        _shape_drawing = true;
        _shape_start_n = p;
        _shape_current_n = p;
        _shape_blend_mode = blend;
    } else if (shape_tool == QLatin1String("polygon")) {
        if (!_active_polygon) {
            auto polygon = std::make_shared<PolygonShape>();
            apply_blend_mode(*polygon, blend);
            polygon->add_point(p.x(), p.y());
            shapes.push_back(polygon);
            _active_polygon = polygon;
        } else if (_active_polygon->points.size() >= 3 && _active_polygon->is_near_first(p.x(), p.y())) {
            _active_polygon->close();
            _active_polygon.reset();
            _emit_shapes_changed();
        } else {
            _active_polygon->add_point(p.x(), p.y());
        }
    }
    _request_repaint();
}

std::unique_ptr<MaskShape> CanvasModel::shape_being_drawn(Qt::KeyboardModifiers mods) const
{
    if (!_shape_drawing || !_shape_start_n || !_shape_current_n)
        return nullptr;
    const QRectF box = compute_draw_box(*_shape_start_n, *_shape_current_n, _aspect(), mods);
    std::unique_ptr<MaskShape> shape;
    if (shape_tool == QLatin1String("ellipse"))
        shape = std::make_unique<EllipseShape>(box.center().x(), box.center().y(), std::abs(box.width()) / 2,
                                               std::abs(box.height()) / 2);
    else
        shape = std::make_unique<RectShape>(box.left(), box.top(), box.right(), box.bottom());
    apply_blend_mode(*shape, _shape_blend_mode);
    return shape;
}

void CanvasModel::_finish_shape_drawing()
{
    const Qt::KeyboardModifiers mods = _mods();
    std::unique_ptr<MaskShape> shape = shape_being_drawn(mods);
    const QRectF box = compute_draw_box(*_shape_start_n, *_shape_current_n, _aspect(), mods);
    _shape_drawing = false;
    _shape_start_n.reset();
    _shape_current_n.reset();
    if (shape && std::abs(box.width()) > kShapeMinSize && std::abs(box.height()) > kShapeMinSize) {
        _deselect_all();
        shape->selected = true;
        shapes.push_back(std::move(shape));
        _emit_shapes_changed();
        _emit_shape_selection_changed();
    }
    _request_repaint();
}

bool CanvasModel::_select_press(QPointF p, Qt::KeyboardModifiers mods)
{
    const QRectF final_rect = _get_final_rect();
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        if (!(*it)->selected)
            continue;
        if (const auto handle = (*it)->hit_handle(p.x(), p.y(), final_rect)) {
            _resizing_shape = *it;
            _resize_handle_id = *handle;
            _request_repaint();
            return true;
        }
    }
    std::shared_ptr<MaskShape> hit;
    for (auto it = shapes.rbegin(); it != shapes.rend() && !hit; ++it)
        if ((*it)->contains(p.x(), p.y()))
            hit = *it;
    const bool shift = mods & Qt::ShiftModifier;
    if (hit) {
        if (shift) {
            hit->selected = !hit->selected;
        } else if (!hit->selected) {
            _deselect_all();
            hit->selected = true;
        }
        _emit_shape_selection_changed();
        _dragging_shape = hit;
        _drag_shape_offset = p;
        _request_repaint();
        return true;
    }
    if (!shift) {
        bool any = false;
        for (const auto &shape : shapes)
            any = any || shape->selected;
        _deselect_all();
        if (any) {
            _emit_shape_selection_changed();
            _request_repaint();
        }
    }
    return false;
}

void CanvasModel::_shape_drag_move(QPointF p)
{
    const double dx = p.x() - _drag_shape_offset.x();
    const double dy = p.y() - _drag_shape_offset.y();
    if (_dragging_shape->selected) {
        for (const auto &shape : shapes)
            if (shape->selected)
                shape->move(dx, dy);
    } else {
        _dragging_shape->move(dx, dy);
    }
    _drag_shape_offset = p;
}

void CanvasModel::delete_selected_shapes()
{
    bool any = false;
    for (const auto &shape : shapes)
        any = any || shape->selected;
    if (any) {
        push_undo();
        std::erase_if(shapes, [](const auto &shape) { return shape->selected; });
        end_shape_interaction();
        if (_active_polygon && std::find(shapes.begin(), shapes.end(), _active_polygon) == shapes.end())
            _active_polygon.reset();
    }
    _emit_shapes_changed();
    _emit_shape_selection_changed();
    _request_repaint();
}

void CanvasModel::clear_all_shapes()
{
    if (!shapes.empty() || _active_polygon)
        push_undo();
    shapes.clear();
    _active_polygon.reset();
    end_shape_interaction();
    _emit_shapes_changed();
    _emit_shape_selection_changed();
    _request_repaint();
}

} // namespace zentile
