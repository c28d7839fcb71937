#include "ui/main_window/nav_visibility.h"

#include <algorithm>

namespace zentile {

std::optional<NavVisibility> nav_visibility(const std::vector<int> &visible, int index)
{
    if (visible.empty())
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(visible.begin(), visible.end());
    return NavVisibility{index > *lo, index < *hi};
}

std::optional<int> neighbour_tab(const std::vector<int> &visible, int current, int step)
{
    std::optional<int> best;
    for (int i : visible) {
        if (step < 0 && i < current && (!best || i > *best))
            best = i;
        if (step > 0 && i > current && (!best || i < *best))
            best = i;
    }
    return best;
}

} // namespace zentile
