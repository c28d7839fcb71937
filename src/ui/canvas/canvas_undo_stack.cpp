#include "ui/canvas/canvas_undo_stack.h"

namespace zentile {

void CanvasUndoStack::push(CanvasSnapshot s)
{
    _stack.push_back(std::move(s));
    while (int(_stack.size()) > _depth)
        _stack.pop_front();
}

std::optional<CanvasSnapshot> CanvasUndoStack::pop()
{
    if (_stack.empty())
        return std::nullopt;
    CanvasSnapshot s = std::move(_stack.back());
    _stack.pop_back();
    return s;
}

} // namespace zentile
