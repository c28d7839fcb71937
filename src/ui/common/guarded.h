#pragma once
// Slot bodies run through guarded(): no exception leaves a slot or event handler.

#include <functional>

namespace zentile {

class Services;

// Runs body; an exception becomes "Error: <what>" in the status line and a console
// line "[UI] <where>: <what>".
void guarded(Services &services, const char *where, const std::function<void()> &body);

} // namespace zentile
