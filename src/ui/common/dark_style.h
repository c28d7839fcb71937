#pragma once
// The application style sheet of the main window and the frame's own sheets.

namespace zentile {

inline constexpr char DARK_STYLE[] = R"(
QMainWindow, QWidget#central { background-color: #121212; }
QWidget {
    color: #E0E0E0;
    font-family: 'Segoe UI', Roboto, Helvetica, Arial, sans-serif;
}
QTabWidget::pane { border: 1px solid #333; background: #1a1a1a; }
QTabBar::tab {
    background: #333; color: #AAA; padding: 8px 12px;
    border-top-left-radius: 4px; border-top-right-radius: 4px;
}
QTabBar::tab:selected { background: #1a1a1a; color: white; border-bottom: 2px solid #00A3FF; }
QListWidget, QTreeWidget {
    background-color: #1E1E1E; border: 1px solid #333; border-radius: 5px; outline: none;
}
QListWidget::item, QTreeWidget::item { padding: 10px; border-bottom: 1px solid #2A2A2A; }
QListWidget::item:selected, QTreeWidget::item:selected { background-color: #2D2D2D; color: #00A3FF; }
QListWidget QLabel, QTreeWidget QLabel { color: white; }
QComboBox {
    background-color: #333; border: 1px solid #555; border-radius: 3px; padding: 2px; color: white;
}
QPushButton {
    background-color: #00A3FF; color: white; font-weight: bold; border: none;
    border-radius: 4px; padding: 8px 16px;
}
QPushButton:hover { background-color: #0084CC; }
QPushButton#SecondaryBtn { background-color: #333333; }
QPushButton#SecondaryBtn:hover { background-color: #444444; }
QProgressBar {
    border: 1px solid #333; border-radius: 5px; text-align: center; height: 10px;
}
QProgressBar::chunk { background-color: #00A3FF; }
)";

inline constexpr char MENU_BAR_STYLE[] = R"(
QMenuBar { background-color: #0D0D0D; color: #CCCCCC; font-size: 12px; border-bottom: 1px solid #222; }
QMenuBar::item:selected { background-color: #00A3FF; color: white; }
QMenu { background-color: #181818; border: 1px solid #333; color: #CCCCCC; }
QMenu::item:selected { background-color: #00A3FF; color: white; }
QMenu::item:disabled { color: #555; }
QMenu::separator { height: 1px; background: #333; }
)";

inline constexpr char NAV_BUTTON_STYLE[] = R"(
QPushButton {
    background-color: #222; color: #AAA; border: 1px solid #444; border-radius: 4px;
    font-size: 12px; font-weight: bold;
}
QPushButton:hover { background-color: #333; color: white; border: 1px solid #00A3FF; }
)";

inline constexpr char SETUP_CORNER_STYLE[] = R"(
QPushButton {
    background: transparent; color: #88AABB; font-size: 13px; font-weight: bold;
    border: none; border-left: 1px solid #334455; border-radius: 0px; padding: 6px 14px;
}
QPushButton:checked { color: #00A3FF; background-color: #111A22; border-bottom: 2px solid #00A3FF; }
)";

} // namespace zentile
