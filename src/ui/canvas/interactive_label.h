#pragma once
// The zoomable image view of the mask designer (the workspace and the combined-mask
// canvases): a thin widget over CanvasModel that forwards input, paints with
// paint_canvas and turns the model's notifications into signals.

#include "ui/canvas/canvas_model.h"

#include <QLabel>
#include <QPixmap>
#include <QRectF>

namespace zentile {

class InteractiveLabel : public QLabel, public CanvasModel
{
    Q_OBJECT
public:
    explicit InteractiveLabel(QWidget *parent = nullptr);
    // A canvas whose ROIs are the given state's (borrowed; it outlives the canvas).
    InteractiveLabel(ProjectState &rois, QWidget *parent);

    // Shows an image (the page preview or a mask); zoom and pan are kept.
    void setPixmap(const QPixmap &pixmap);
    // The pixmap's size never grows the pane.
    [[nodiscard]] QSize sizeHint() const override { return {300, 200}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return {50, 50}; }

signals:
    // A left click on the image, with the normalised position.
    void clicked_at(double nx, double ny, bool ctrl, bool shift);
    // A left marquee drag ended: the normalised corners (smaller, larger).
    void selection_rect_changed(double nx1, double ny1, double nx2, double ny2, bool ctrl, bool shift);
    // The single ROI changed; an empty rectangle means no ROI.
    void roi_changed(const QRectF &rect);
    // Shapes were added, moved, resized or removed.
    void shapes_changed();
    // The set of selected shapes may have changed.
    void shape_selection_changed();
    // The box-unwrap ROIs were added, moved (at the drag's end), removed or restored.
    void multi_rois_changed();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    void _request_repaint() override { update(); }
    void _set_cursor(Qt::CursorShape shape) override { setCursor(shape); }
    void _emit_clicked_at(double nx, double ny, bool ctrl, bool shift) override
    {
        emit clicked_at(nx, ny, ctrl, shift);
    }
    void _emit_selection_rect(double x1, double y1, double x2, double y2, bool ctrl, bool shift) override
    {
        emit selection_rect_changed(x1, y1, x2, y2, ctrl, shift);
    }
    void _emit_roi_changed(const QRectF &rect) override { emit roi_changed(rect); }
    void _emit_shapes_changed() override { emit shapes_changed(); }
    void _emit_shape_selection_changed() override { emit shape_selection_changed(); }
    void _emit_multi_rois_changed() override { emit multi_rois_changed(); }

private:
    InteractiveLabel(ProjectState *rois, QWidget *parent);
    template <class Body>
    void _guarded(const char *where, Body &&body);
    void _sync_image();
};

} // namespace zentile
