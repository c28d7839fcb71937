#pragma once
// The zoomable image view of the mask designer (workspace and combined-mask canvases).
// For now: its signals, background, shape list and undo of the shapes, which the
// window uses.

#include "core/mask_shapes/mask_shape.h"
#include "core/util/records.h"

#include <QLabel>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace zentile {

class InteractiveLabel : public QLabel
{
    Q_OBJECT
public:
    explicit InteractiveLabel(QWidget *parent = nullptr);

    // Sets the background colour ("#000", "#333", "#CCC", ...) and repaints.
    void set_bg(const QString &color);

    // Appends a snapshot of the editable state (the shapes' records); called before a
    // change. Keeps the newest _max_undo snapshots.
    void push_undo();
    // Restores the newest snapshot (shapes rebuilt unselected) and emits shapes_changed
    // and shape_selection_changed; does nothing when there is none.
    void undo();
    [[nodiscard]] int undo_depth() const { return static_cast<int>(_undo_stack.size()); }

    QString bg_color = QStringLiteral("#222");
    // Cut-line rectangles (x, y, w, h) normalised to the page; set after each load.
    std::vector<QRectF> snap_lines;
    // The live mask shapes in drawing order, last on top; read and moved by the window.
    std::vector<std::shared_ptr<MaskShape>> shapes;

signals:
    // Emitted on a left click on the image, with the normalised position.
    void clicked_at(double nx, double ny, bool ctrl, bool shift);
    // Emitted when a left marquee drag ends, with its normalised corners.
    void selection_rect_changed(double nx1, double ny1, double nx2, double ny2, bool ctrl,
                                bool shift);
    // Emitted when the single ROI changes; an empty rectangle means no ROI.
    void roi_changed(const QRectF &rect);
    // Emitted after shapes were added, moved, resized or removed.
    void shapes_changed();
    // Emitted when the set of selected shapes may have changed.
    void shape_selection_changed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] Record _capture_state() const;

    std::vector<Record> _undo_stack;
    int _max_undo = 50;
};

} // namespace zentile
