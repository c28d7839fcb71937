#pragma once
// The application style sheet of the main window and the frame's own sheets.

class QApplication;

namespace zentile {

// Makes every window of the application dark, also those without a parent
// (dialogs, pop-ups, tooltips): the Fusion style, a dark palette and DARK_STYLE
// as the application's sheet. Done once; later calls change nothing.
void apply_dark_style(QApplication &app);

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
QPushButton#SecondaryBtn:disabled { background-color: #2A2A2A; }
QProgressBar {
    border: 1px solid #333; border-radius: 5px; text-align: center; height: 10px;
    background-color: #1E1E1E; color: #E0E0E0;
}
QProgressBar::chunk { background-color: #00A3FF; }
QWidget:disabled { color: #666666; }
QPushButton:disabled { background-color: #2A2A2A; color: #666666; }
QComboBox:disabled { background-color: #262626; color: #666666; border: 1px solid #3A3A3A; }
QDialog, QMessageBox, QInputDialog, QFileDialog { background-color: #1E1E1E; }
QDialog QLineEdit, QDialog QAbstractSpinBox, QDialog QTextEdit, QDialog QPlainTextEdit {
    background-color: #252525; color: #E0E0E0; border: 1px solid #555; border-radius: 3px;
    padding: 3px; selection-background-color: #2D2D2D; selection-color: #00A3FF;
}
QDialog QAbstractItemView {
    background-color: #1E1E1E; alternate-background-color: #232323; color: #E0E0E0;
    border: 1px solid #333; selection-background-color: #2D2D2D; selection-color: #00A3FF;
}
QDialog QHeaderView::section {
    background-color: #252525; color: #CCCCCC; border: none; border-right: 1px solid #333;
    padding: 3px 6px;
}
QDialog QToolButton { background: transparent; border: 1px solid transparent; border-radius: 3px; }
QDialog QToolButton:hover { border: 1px solid #555; }
QDialogButtonBox QPushButton, QMessageBox QPushButton, QInputDialog QPushButton,
QFileDialog QPushButton {
    background-color: #333333; color: white; border: 1px solid #555; padding: 6px 16px;
    min-width: 64px;
}
QDialogButtonBox QPushButton:default, QMessageBox QPushButton:default { border: 1px solid #00A3FF; }
QDialogButtonBox QPushButton:hover, QMessageBox QPushButton:hover, QFileDialog QPushButton:hover {
    background-color: #444444;
}
QDialogButtonBox QPushButton:disabled, QFileDialog QPushButton:disabled {
    background-color: #2A2A2A; color: #666666; border: 1px solid #3A3A3A;
}
QComboBox QAbstractItemView {
    background-color: #252525; color: #E0E0E0; border: 1px solid #555; outline: none;
    selection-background-color: #2D2D2D; selection-color: #00A3FF;
}
QMenu { background-color: #181818; border: 1px solid #333; color: #CCCCCC; }
QMenu::item { padding: 4px 20px; }
QMenu::item:selected { background-color: #00A3FF; color: white; }
QMenu::item:disabled { color: #555; }
QMenu::separator { height: 1px; background: #333; }
QToolTip { background-color: #222222; color: #E0E0E0; border: 1px solid #555; padding: 4px; }
)";

// The bottom bar's progress bar: 30 px, centred white text, accent chunk, on a dark groove.
inline constexpr char PROGRESS_BAR_STYLE[] = R"(
QProgressBar {
    color: white; text-align: center; height: 30px; background-color: #1E1E1E;
    border: 1px solid #333; border-radius: 5px;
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
