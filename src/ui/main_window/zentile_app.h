#pragma once
// The main window: menu, header, the five tabs, the mask designer's four panes,
// the bottom navigation bar, the status line, the window-wide shortcuts and debug.log.

#include "core/util/records.h"
#include "ui/common/services.h"

#include <QMainWindow>
#include <QMap>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;

namespace zentile {

class AIExtractor;
class ColorExtractor;
class Dialogs;
class InteractiveLabel;
class LoadWorker;
class ProjectState;
class ProjectTab;
class Services;
class SetupTab;
class ShaderStudioWidget;
class StagingWidget;

class ZentileApp : public QMainWindow
{
    Q_OBJECT
public:
    explicit ZentileApp(QWidget *parent = nullptr);
    ~ZentileApp() override;

    // Appends "<local date and time>: <msg>" to debug.log at the application root.
    // Never throws; a failure prints "Logging failed: <reason>".
    void log_debug(const QString &msg);

    // Modal dialogs go through this; tests install their own.
    [[nodiscard]] Dialogs &dialogs() { return *_dialogs; }
    void set_dialogs(std::unique_ptr<Dialogs> dialogs);
    // The project's shared state and the services the panes use.
    [[nodiscard]] ProjectState &state() { return *_state; }
    [[nodiscard]] Services &services() { return *_services; }

    // Panes 1, 3 and 4 of the mask designer hide while `checked`; the toggle's text follows.
    void toggle_fullscreen_mask(bool checked);
    // The source tabs show while the ADVANCED box is checked; its title follows.
    void _on_advanced_toggled(bool checked);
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

    // Handlers whose behaviour comes with the sessions and shader groups.
    void save_session();
    void load_session();
    void _build_recent_menu();
    void add_selection_to_group();
    void on_generate_clicked();

    // Document loading. load_pdf starts a load on a worker thread; a load started
    // while another runs supersedes it (the earlier worker finishes unseen).
    void load_pdf(const QString &path);
    // "[{val}%] {msg}" for 0 < val < 100, else msg; the progress bar takes val.
    void update_load_progress(int val, const QString &msg);
    // Fills the window from a finished load (GUI thread).
    void on_load_finished(std::shared_ptr<AIExtractor> extractor,
                          std::shared_ptr<ColorExtractor> colors);
    // A failed load: "Error: <message>", progress bar hidden, cursor restored; the
    // source path returns to the loaded document's and the start flag is cleared.
    void _on_load_error(const QString &message);
    // Clip corrections from <folder>/<base name>_Zentile/manifest.json, when present.
    void _apply_bridge_clip_corrections();
    // Refills the mask designer's selector from project_assets and hands the list to
    // the staging tab and the studio, rewiring their selectors.
    void _populate_product_selectors();
    // After the project tab replaced project_assets: selectors and tabs follow.
    void _on_products_replaced();
    // The mask designer's product switch, also called by a finished load with 0.
    void _on_mask_designer_asset_changed(int index);
    void _refresh_product_thumbnail();
    void _update_generate_button();
    void _populate_element_tree();
    // Gives back one wait cursor set by load_pdf.
    void _end_wait_cursor();

    LoadWorker *load_worker = nullptr;  // the newest load; null when none runs
    bool _just_started_project = false;  // set by the start, cleared by a finished load
    int _last_active_asset_idx = -1;
    // The path of the last document that loaded, "" when none.
    QString _loaded_path;

    // Shared state of the window.
    std::shared_ptr<AIExtractor> current_extractor;
    std::shared_ptr<ColorExtractor> color_extractor;
    std::optional<QRectF> global_roi;  // (x, y, w, h) normalised
    RecordList project_assets;

    QTabWidget *main_tabs = nullptr;
    QLabel *status_bar = nullptr;  // the one-line status text
    QProgressBar *progress_bar = nullptr;
    QLabel *file_path_label = nullptr;  // hidden; the loaded document's path

    ProjectTab *project_tab = nullptr;
    StagingWidget *staging_tab = nullptr;
    ShaderStudioWidget *shader_studio = nullptr;
    SetupTab *setup_tab = nullptr;
    QPushButton *btn_generate = nullptr;  // the studio's btn_generate_masks

    // Mask designer.
    QSplitter *mask_splitter = nullptr;
    QWidget *left_wrapper = nullptr;
    QWidget *center_wrapper = nullptr;
    QWidget *right_wrapper = nullptr;
    QWidget *construction_wrapper = nullptr;
    QGroupBox *advanced_box = nullptr;
    QTabWidget *source_tabs = nullptr;
    QTreeWidget *element_tree = nullptr;
    QListWidget *color_list = nullptr;
    QPushButton *btn_fullscreen = nullptr;
    QWidget *shape_toolbar = nullptr;  // filled by the shape toolbar
    InteractiveLabel *preview_label = nullptr;
    QPushButton *btn_roi_mode = nullptr;
    QPushButton *btn_multi_roi = nullptr;
    QPushButton *btn_save_roi = nullptr;
    QPushButton *btn_load_roi = nullptr;
    QPushButton *btn_reset_roi = nullptr;
    QComboBox *active_asset_combo = nullptr;
    QPushButton *btn_duplicate_variant = nullptr;
    QPushButton *btn_rename_variant = nullptr;
    QPushButton *btn_delete_variant = nullptr;
    QWidget *product_thumbnail = nullptr;  // filled by the product thumbnail
    QTreeWidget *group_list = nullptr;
    QPushButton *btn_add_to_group = nullptr;
    QPushButton *btn_new_group = nullptr;
    QPushButton *btn_rename_group = nullptr;
    QPushButton *btn_delete_group = nullptr;
    InteractiveLabel *group_preview_label = nullptr;

    // Bottom bar and corner button.
    QPushButton *btn_prev_tab = nullptr;
    QPushButton *btn_next_tab = nullptr;
    QPushButton *btn_setup_corner = nullptr;

    QMenu *_recent_menu = nullptr;
    QMap<int, QString> _tab_colors;  // accent by tab position
    bool _visited_mask_designer = false;

private:
    void _build_menu_bar();
    void init_ui();
    QWidget *_build_mask_designer();
    QWidget *_build_left_pane();
    QWidget *_build_center_pane();
    QWidget *_build_right_pane();
    QWidget *_build_construction_pane();
    void _build_shortcuts();
    [[nodiscard]] std::vector<int> _visible_tabs() const;
    // Runs a slot body; an exception becomes "Error: <what>" in the status line.
    void _guarded(const char *where, const std::function<void()> &body);

    std::unique_ptr<Dialogs> _dialogs;
    ProjectState *_state = nullptr;  // child of the window
    std::unique_ptr<Services> _services;
    // Every worker not yet ended, also superseded ones; waited for on destruction.
    std::vector<LoadWorker *> _workers;
    // True once the selectors were filled from project_assets by a load.
    bool _selectors_filled = false;
    int _wait_cursors = 0;  // wait cursors set by load_pdf and not yet given back
};

// The program's entry: builds the application and the window, runs the event loop.
int main(int argc, char *argv[]);

} // namespace zentile
