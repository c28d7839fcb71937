#pragma once
// The state and input rules of the mask designer's canvas, without a widget: view
// (zoom, pan, highlights, guides), click/marquee, ROI editing, shape editing and
// undo. InteractiveLabel is a thin widget over it; tests drive it directly.
//
// Positions are integer widget pixels; `modifiers` is the keyboard's current state
// (read where the rules say so: repaint, release, Ctrl at a tool press).
//
// The ROI and the box ROIs are a ProjectState's: the project's state for the
// workspace canvas, a private one for a canvas given none. The canvas reads and
// writes them there; only a box being dragged is held here until its release.

#include "core/mask_shapes/mask_shape.h"
#include "ui/canvas/canvas_undo_stack.h"
#include "ui/canvas/canvas_view.h"
#include "ui/canvas/feathered_fill.h"
#include "ui/canvas/roi_rules.h"
#include "ui/canvas/shape_rules.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <Qt>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentile {

class ProjectState;

class CanvasModel
{
public:
    // rois: the state whose ROIs the canvas edits (borrowed); none: a private one.
    explicit CanvasModel(ProjectState *rois = nullptr);
    virtual ~CanvasModel();
    CanvasModel(const CanvasModel &) = delete;
    CanvasModel &operator=(const CanvasModel &) = delete;

    // --- Geometry --------------------------------------------------------------
    [[nodiscard]] CanvasView view() const;
    [[nodiscard]] bool has_image() const { return view().has_image(); }
    [[nodiscard]] QRectF _get_final_rect() const { return view().final_rect(); }
    [[nodiscard]] QPointF _widget_to_norm(QPointF w) const { return view().widget_to_norm(w); }

    // --- Operations the window calls ---------------------------------------------
    void set_bg(const QString &color);
    void set_highlights(std::vector<std::array<double, 4>> boxes);
    void clear_highlight();
    void fit_zoom();
    void set_roi_mode(bool enabled);
    void set_multi_roi_mode(bool enabled);
    // Sets the single ROI (the state's) without the canvas's roi_changed.
    void set_roi_rect(const std::optional<QRectF> &rect);
    // Sets the box ROIs (the state's) without multi_rois_changed.
    void set_multi_roi_rects(const std::vector<QRectF> &rects);
    // The single ROI and the box ROIs (normalised to the page) as the canvas shows
    // them: the state's, with a box being dragged at its current place.
    [[nodiscard]] std::optional<QRectF> roi_rect() const;
    [[nodiscard]] std::vector<QRectF> multi_roi_rects() const;
    [[nodiscard]] ProjectState &roi_state() const { return *_rois; }
    void push_undo();
    void undo();
    // Drops every snapshot (a document load, product switch or session load).
    void clear_undo();
    [[nodiscard]] int undo_depth() const { return _undo_stack.size(); }
    [[nodiscard]] CanvasSnapshot _capture_state() const;
    void delete_selected_shapes();
    void clear_all_shapes();
    // Ends a polygon drawing; the polygon stays as an open polygon.
    void end_polygon_drawing() { _active_polygon.reset(); }
    // Forgets drags and resizes of shapes that may have left `shapes`.
    void end_shape_interaction();
    void set_shape_tool(const QString &tool);

    // --- Input (the widget forwards its events) ----------------------------------
    void mouse_press(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void mouse_move(QPoint pos, Qt::MouseButtons buttons);
    void mouse_release(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    // True when the key was consumed (no default handling).
    bool key_press(int key, Qt::KeyboardModifiers mods);
    void key_release(int key);
    void wheel(QPointF pos, int angle_delta_y);
    // True when the canvas takes this key before window shortcuts (the ROI nudge).
    [[nodiscard]] bool wants_key(int key) const;

    // --- State (names kept from the window's use) ----------------------------------
    QSize widget_size;
    QSize image_size;
    std::function<Qt::KeyboardModifiers()> modifiers;

    double zoom_factor = 1.0;
    QPoint pan_offset;
    QPoint last_mouse_pos;
    std::vector<std::array<double, 4>> highlights; // (x0, y0, x1, y1)
    QString bg_color = QStringLiteral("#222");
    std::optional<QPoint> drag_start;
    std::optional<QPoint> drag_current;
    std::vector<double> guides_h;
    std::vector<double> guides_v;
    std::optional<GuideAxis> _dragging_guide;

    bool mode_roi = false;
    bool multi_roi_mode = false;
    // Cut-line rectangles (x, y, w, h) normalised to the page; set after each load.
    std::vector<QRectF> snap_lines;
    int active_roi_index = -1;
    bool drawing_roi = false;
    std::optional<QPointF> roi_start;
    std::optional<QPointF> roi_current;
    struct RoiDrag
    {
        int index = -1; // box ROI moved, -1 for the single ROI
        QPointF offset;
        QPointF press;
        QRectF original;
        QRectF current; // where the dragged box is (box ROIs only)
    };
    std::optional<RoiDrag> dragging_roi;

    QString shape_tool = QStringLiteral("select");
    // The live shapes in drawing order, last on top: the records the export reads.
    std::vector<std::shared_ptr<MaskShape>> shapes;
    bool _shape_drawing = false;
    std::optional<QPointF> _shape_start_n;
    std::optional<QPointF> _shape_current_n;
    QString _shape_blend_mode = QStringLiteral("add");
    std::shared_ptr<PolygonShape> _active_polygon;
    std::shared_ptr<MaskShape> _dragging_shape;
    QPointF _drag_shape_offset;
    std::shared_ptr<MaskShape> _resizing_shape;
    QString _resize_handle_id;

    // Softened fills of feathered shapes kept between repaints.
    mutable FeatherCache feather_cache;
    // The background with the image, and the rulers, as last painted: reused while
    // the view is unchanged (a drag or an edit repaints only what lies above them).
    struct PaintCache
    {
        QImage base;
        QString base_bg;
        QRect base_display;
        qint64 base_image = 0;
        QImage top_ruler;
        QImage left_ruler;
        QRect ruler_display;
        double ruler_zoom = 0.0;
        QString ruler_font;
    };
    mutable PaintCache paint_cache;

    // The rectangle or ellipse being drawn, in its blend colours; null when none.
    [[nodiscard]] std::unique_ptr<MaskShape> shape_being_drawn(Qt::KeyboardModifiers mods) const;

protected:
    // Hooks the widget turns into signals and repaints.
    virtual void _request_repaint() {}
    virtual void _set_cursor(Qt::CursorShape) {}
    virtual void _emit_clicked_at(double, double, bool, bool) {}
    virtual void _emit_selection_rect(double, double, double, double, bool, bool) {}
    virtual void _emit_roi_changed(const QRectF &) {}
    virtual void _emit_shapes_changed() {}
    virtual void _emit_shape_selection_changed() {}
    // The box ROIs were added, moved (at the drag's end), removed or restored.
    virtual void _emit_multi_rois_changed() {}

private:
    [[nodiscard]] Qt::KeyboardModifiers _mods() const;
    [[nodiscard]] SnapSources _snap_sources(int skip) const;
    [[nodiscard]] double _aspect() const;
    void _finish_click_or_marquee(QPoint pos, Qt::KeyboardModifiers mods);

    void _roi_press(QPointF p);
    void _roi_drag_move(QPointF p);
    void _roi_release(QPointF p);
    void _roi_nudge(int key, Qt::KeyboardModifiers mods);

    void _tool_press(QPointF p);
    bool _select_press(QPointF p, Qt::KeyboardModifiers mods);
    void _finish_shape_drawing();
    void _shape_drag_move(QPointF p);
    void _deselect_all();

    CanvasUndoStack _undo_stack;
    std::unique_ptr<ProjectState> _own_rois;
    ProjectState *_rois = nullptr;
};

// Gives a shape the colours of its blend mode ("subtract" red, else the defaults).
void apply_blend_mode(MaskShape &shape, const QString &blend_mode);

} // namespace zentile
