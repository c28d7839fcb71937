#pragma once
// The main window's frame: menu, header, the five tabs, the bottom navigation bar,
// the status line and the window-wide shortcuts. It builds and places the panes
// over the application's state and services; the application's controllers work
// between them.

#include "ui/common/pane_links.h"

#include <QMainWindow>
#include <QMap>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace zentile {

class Application;
class TabWarmup;
class MaskDesignerPage;
class ProjectTab;
class SetupTab;
class ShaderStudioWidget;
class StagingWidget;

class ZentileApp : public QMainWindow, private FrameLink
{
    Q_OBJECT
public:
    // Borrows the application for the window's life and attaches its controllers to
    // the panes.
    explicit ZentileApp(Application &app, QWidget *parent = nullptr);
    // Ends the application's controllers before the panes go.
    ~ZentileApp() override;

    // Appends "<local date and time>: <msg>" to debug.log at the application root.
    // Never throws; a failure prints "Logging failed: <reason>".
    void log_debug(const QString &msg);

    // The nearest tab before / after the current one that the tab bar shows; none: no change.
    void _go_prev_tab();
    void _go_next_tab();
    // Shows "◂ PREVIOUS" / "NEXT ▸" for tab `index` from the tabs visible in the bar.
    void _update_nav_buttons(int index);
    // Recolours the visible tabs and the tab bar's accent for tab `index`.
    void _update_tab_colors(int index);
    // Every change of the current tab: accents, navigation, corner button, visit flag.
    void _on_main_tab_changed(int index);
    // Moves the workspace canvas's selected shapes by (dx, dy) with one undo snapshot;
    // nothing happens when none is selected.
    void _nudge_selected_shapes(double dx, double dy);

    // The File menu's session entries (through the session controller).
    void save_session();
    void load_session();
    void _build_recent_menu();
    // The mask designer's group actions reached from the frame's keys and the studio.
    void add_selection_to_group();
    void on_generate_clicked();

    // The panes the frame places (tests reach the frame's own widgets by object
    // name: "MainTabs", "StatusLine", "ProgressBar", "FilePathLabel", "PrevTabButton",
    // "NextTabButton", "SetupCornerButton").
    [[nodiscard]] QTabWidget *main_tabs() const { return _main_tabs; }
    [[nodiscard]] ProjectTab *project_tab() const { return _project_tab; }
    [[nodiscard]] MaskDesignerPage *mask_designer() const { return _mask_designer; }
    [[nodiscard]] StagingWidget *staging_tab() const { return _staging_tab; }
    [[nodiscard]] ShaderStudioWidget *shader_studio() const { return _shader_studio; }
    [[nodiscard]] SetupTab *setup_tab() const { return _setup_tab; }
    // The File menu's "Recent Sessions" submenu.
    [[nodiscard]] QMenu *recent_menu() const { return _recent_menu; }
    // Whether the mask designer was ever the current tab.
    [[nodiscard]] bool visited_mask_designer() const { return _visited_mask_designer; }

protected:
    // The hidden pages are made ahead once the window shows.
    void showEvent(QShowEvent *event) override;

private:
    QTabWidget *_main_tabs = nullptr;
    QLabel *_status_bar = nullptr; // the one-line status text
    QProgressBar *_progress_bar = nullptr;
    QLabel *_file_path_label = nullptr; // hidden; mirrors the state's source path

    ProjectTab *_project_tab = nullptr;
    MaskDesignerPage *_mask_designer = nullptr;
    StagingWidget *_staging_tab = nullptr;
    ShaderStudioWidget *_shader_studio = nullptr;
    SetupTab *_setup_tab = nullptr;

    // Bottom bar and corner button.
    QPushButton *_btn_prev_tab = nullptr;
    QPushButton *_btn_next_tab = nullptr;
    QPushButton *_btn_setup_corner = nullptr;

    QMenu *_recent_menu = nullptr;
    TabWarmup *_tab_warmup = nullptr; // the hidden pages laid out, painted and their views made ahead
    QMap<int, QString> _tab_colors;   // accent by tab position
    bool _visited_mask_designer = false;

    void _build_menu_bar();
    void init_ui();
    void _build_tabs(QWidget *central);
    void _attach_controllers();
    void _build_shortcuts();
    [[nodiscard]] std::vector<int> _visible_tabs() const;
    // Runs a slot body through guarded() with the window's services.
    void _guarded(const char *where, const std::function<void()> &body);

    // FrameLink: what the controllers ask of the frame.
    QTabWidget &tab_widget() override { return *_main_tabs; }
    void set_window_title(const QString &title) override { setWindowTitle(title); }

    Application &_app;
};

// The program's entry: builds the application and the window, runs the event loop.
int main(int argc, char *argv[]);

} // namespace zentile
