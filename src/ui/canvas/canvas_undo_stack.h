#pragma once
// The undo snapshots of the canvas and their stack. Pure; GUI thread.

#include "core/util/json_writer.h"

#include <QRectF>

#include <deque>
#include <optional>
#include <vector>

namespace zentile {

inline constexpr int kMaxUndo = 50;

// The editable state of the canvas at one moment: independent copies.
struct CanvasSnapshot
{
    std::vector<Json> shapes; // shape records in list order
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
