#pragma once
// Pure shape-editing rules of the canvas: the draw box with its modifiers, the guide
// snap of shape points, and the undo snapshots with their stack.

#include "core/util/json_writer.h"

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <deque>
#include <optional>
#include <vector>

namespace zentile {

inline constexpr double kShapeGuideSnap = 0.02;
inline constexpr double kShapeMinSize = 0.005;
inline constexpr double kShapeNudge = 0.002;
inline constexpr double kShapeNudgeShift = 0.01;
inline constexpr int kMaxUndo = 50;

// The box (x0, y0)-(x1, y1), unordered, drawn from start to current: Shift makes it
// square on screen for the image aspect (width / height), Alt makes start the centre.
[[nodiscard]] QRectF compute_draw_box(QPointF start, QPointF current, double aspect,
                                      Qt::KeyboardModifiers mods);
// Each vertical guide, then each horizontal one, within 0.02 (cumulative).
[[nodiscard]] QPointF guide_snap_shape_point(QPointF p, const std::vector<double> &guides_v,
                                             const std::vector<double> &guides_h);

// The editable state of the canvas at one moment: independent copies.
struct CanvasSnapshot
{
    std::vector<Json> shapes;  // shape records in list order
    std::optional<QRectF> roi_rect;
    std::vector<QRectF> multi_roi_rects;
    std::vector<double> guides_h;
    std::vector<double> guides_v;

    bool operator==(const CanvasSnapshot &) const = default;
};

// Snapshots oldest first; keeps the newest `depth`.
class CanvasUndoStack
{
public:
    explicit CanvasUndoStack(int depth = kMaxUndo) : _depth(depth) {}
    void push(CanvasSnapshot s);
    [[nodiscard]] std::optional<CanvasSnapshot> pop();
    void clear() { _stack.clear(); }
    [[nodiscard]] int size() const { return int(_stack.size()); }
    [[nodiscard]] int depth() const { return _depth; }

private:
    std::deque<CanvasSnapshot> _stack;
    int _depth;
};

} // namespace zentile
