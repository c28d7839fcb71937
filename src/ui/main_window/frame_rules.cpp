#include "ui/main_window/frame_rules.h"

namespace zentile {

QString tab_accent(int index)
{
    switch (index) {
    case TAB_PROJECT:
        return QStringLiteral("#8E44AD");
    case TAB_MASK_DESIGNER:
        return QStringLiteral("#00A3FF");
    case TAB_STAGING:
        return QStringLiteral("#E67E22");
    case TAB_STUDIO:
        return QStringLiteral("#27AE60");
    default:
        return QStringLiteral("#00A3FF");
    }
}

int start_tab(bool dcc_paths_exist)
{
    return dcc_paths_exist ? TAB_PROJECT : TAB_SETUP;
}

QString main_tabs_style(const QString &accent)
{
    // square corners: rounded ones leave notches where two tabs meet
    return QStringLiteral("QTabWidget::pane { border: none; }"
                          "QTabBar#main_tab_bar::tab { background: #222; color: #888; padding: 10px 30px;"
                          " font-size: 14px; font-weight: bold; border-radius: 0px; }"
                          "QTabBar#main_tab_bar::tab:selected { background: #333; color: white;"
                          " border-top: 3px solid %1; }")
        .arg(accent);
}

} // namespace zentile
