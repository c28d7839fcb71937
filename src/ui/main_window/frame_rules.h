#pragma once
// Rules of the main window's frame that need no display: tab navigation,
// tab accents and the start tab.

#include "ui/common/pane_links.h"

#include <QString>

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

// Accent colour of a tab position: purple, blue, orange, green; #00A3FF for any other.
[[nodiscard]] QString tab_accent(int index);

// The tab the window opens on: the setup tab while dcc_paths.json is missing.
[[nodiscard]] int start_tab(bool dcc_paths_exist);

// The main tab bar's style sheet (for the bar named "main_tab_bar" only) with the
// selected tab's accent colour.
[[nodiscard]] QString main_tabs_style(const QString &accent);

} // namespace zentile
