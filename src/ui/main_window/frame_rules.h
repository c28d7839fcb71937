#pragma once
// Rules of the main window's frame that need no display: tab positions, tab
// accents and the start tab (navigation between tabs: nav_visibility.h).

#include "ui/common/pane_links.h"

#include <QString>

namespace zentile {

// Accent colour of a tab position: purple, blue, orange, green; #00A3FF for any other.
[[nodiscard]] QString tab_accent(int index);

// The tab the window opens on: the setup tab while dcc_paths.json is missing.
[[nodiscard]] int start_tab(bool dcc_paths_exist);

// The main tab bar's style sheet (for the bar named "main_tab_bar" only) with the
// selected tab's accent colour.
[[nodiscard]] QString main_tabs_style(const QString &accent);

} // namespace zentile
