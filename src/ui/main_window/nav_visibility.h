#pragma once
// The frame's navigation between tabs without a display: which of the previous and
// next buttons show, and the neighbouring visible tab.

#include <optional>
#include <vector>

namespace zentile {

struct NavVisibility
{
    bool prev = false;
    bool next = false;
};

// Which of "◂ PREVIOUS" / "NEXT ▸" show on tab `index`, given the positions of the
// tabs visible in the tab bar (ascending). No value when no tab is visible.
[[nodiscard]] std::optional<NavVisibility> nav_visibility(const std::vector<int> &visible, int index);

// The nearest visible tab before (step < 0) or after (step > 0) `current`, or no value
// when there is none.
[[nodiscard]] std::optional<int> neighbour_tab(const std::vector<int> &visible, int current, int step);

} // namespace zentile
