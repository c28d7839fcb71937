#pragma once
// The "⬡ PROJECT" tab: project name, storage folder, source artwork and products,
// and the start button that creates the project folder and loads the source.

#include "ui/common/pane_links.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class QDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace zentile {

class ProjectState;
class Services;
class USDViewerWidget;

class ProjectTab : public QWidget, public ProjectFolders
{
    Q_OBJECT
public:
    // Builds the tab over the project state, whose product list it edits; the
    // document load and the other tabs follow its signals.
    ProjectTab(ProjectState &state, Services &services, QWidget *parent = nullptr);

    enum class InfoCard { source, products };

    // The project folder: the storage folder joined with the folder-safe project name.
    [[nodiscard]] QString project_folder() const override;
    [[nodiscard]] QString project_name() const override;
    [[nodiscard]] QString storage_folder() const override { return _proj_base_dir; }
    // Sets the storage folder and the labels that show it.
    void set_storage_folder(const QString &dir);
    // The chosen source path (the source label's tooltip), empty when none.
    [[nodiscard]] QString source_path() const;

    // Refreshes the "→  <folder>/<safe name>/" preview ("…" for an empty safe name).
    void _update_fullpath_preview();
    // Folder dialog "Select Projects Folder"; cancelling changes nothing.
    void _pick_base_folder();
    // File dialog for the source; a chosen file fills the label, the name and the thumbnail.
    void _pick_pdf();
    // Takes `path` as the chosen source: label, tooltip, empty-name prefill, thumbnail;
    // a source that cannot be read is reported in the status line at once.
    void _set_source(const QString &path);
    // Renders page 0 of `path` at 0.4 into the thumbnail; returns false, shows
    // "Preview N/A" and gives the failure's text in `error` on any failure. Never throws.
    bool _render_source_thumbnail(const QString &path, const char *tag = "[UI]",
                                  const char *what = "Could not load AI/PDF thumbnail",
                                  QString *error = nullptr);
    // File and name dialogs, then appends a product record with its model groups.
    void _add_asset();
    // Drops every record with the current row's id and the row itself.
    void _remove_asset();
    // Shows the current row's product: its group check list and 3D preview.
    void _on_asset_selected();
    // Stores the checked groups of the current product and reloads the previews.
    void _on_obj_groups_changed(QListWidgetItem *item);
    // The start button's checks (a source that does not open ends it, before anything
    // is written), project folder, project.json and document load.
    void _on_project_start();

    // A session's name and storage folder: non-empty values replace the fields and
    // the folder preview follows.
    void apply_session_fields(const QString &name, const QString &base_dir);
    // The project tab's part of a session refresh: the source label and thumbnail
    // (when path is not empty), the product list refilled from the state's records
    // (first row current) and the 3D preview of the first record whose model exists.
    void refresh_from_session(const QString &path);

    // The info dialog of a card, built but not shown (tests read it).
    [[nodiscard]] std::unique_ptr<QDialog> build_info_dialog(InfoCard card);
    // Shows the info dialog modally through the info dialog runner.
    void _show_info(InfoCard card);
    // Runs a built dialog; exec() by default, replaced by tests.
    void set_info_dialog_runner(std::function<void(QDialog &)> runner)
    {
        _info_dialog_runner = std::move(runner);
    }

    [[nodiscard]] QLineEdit *proj_name_edit() const { return _proj_name_edit; }
    [[nodiscard]] QLabel *proj_base_lbl() const { return _proj_base_lbl; }
    [[nodiscard]] QLabel *proj_fullpath_lbl() const { return _proj_fullpath_lbl; }
    [[nodiscard]] QLabel *pdf_path_lbl() const { return _pdf_path_lbl; } // tooltip: the chosen source path
    [[nodiscard]] QLabel *pdf_preview_lbl() const { return _pdf_preview_lbl; }
    [[nodiscard]] QListWidget *asset_list_widget() const { return _asset_list_widget; }
    [[nodiscard]] QWidget *obj_panel() const { return _obj_panel; }
    [[nodiscard]] QListWidget *obj_group_list() const { return _obj_group_list; }
    [[nodiscard]] USDViewerWidget *obj_preview() const { return _obj_preview; }

    [[nodiscard]] QPushButton *btn_change_base() const { return _btn_change_base; }
    [[nodiscard]] QPushButton *btn_pick_pdf() const { return _btn_pick_pdf; }
    [[nodiscard]] QPushButton *btn_add_asset() const { return _btn_add_asset; }
    [[nodiscard]] QPushButton *btn_remove_asset() const { return _btn_remove_asset; }
    [[nodiscard]] QPushButton *btn_info_source() const { return _btn_info_source; }
    [[nodiscard]] QPushButton *btn_info_products() const { return _btn_info_products; }
    [[nodiscard]] QPushButton *btn_start() const { return _btn_start; }

signals:
    // Emitted when the start asks for the source document to be loaded.
    void load_requested(const QString &pdf);
    // Emitted at the start when the first product's model file exists.
    void model_chosen(const QString &obj_path, const QStringList &groups);
    // Emitted at the end of a start that loads the source.
    void project_started();
    // Emitted when the start finds the same source already loaded.
    void resume_requested();
    // Emitted when the checked groups of product `id` changed.
    void product_groups_changed(const QString &id, const QString &obj_path, const QStringList &groups);

private:
    QWidget *_build_card(const QString &title, QWidget *parent, QPushButton **info_button);
    void _warn(const QString &title, const QString &text);
    // Runs a handler body; an exception becomes "Error: <what>" in the status line.
    void _guarded(const char *where, const std::function<void()> &body);

    ProjectState &_state;
    Services &_services;
    QString _proj_base_dir;
    QLineEdit *_proj_name_edit = nullptr;
    QLabel *_proj_base_lbl = nullptr;
    QLabel *_proj_fullpath_lbl = nullptr;
    QLabel *_pdf_path_lbl = nullptr;
    QLabel *_pdf_preview_lbl = nullptr;
    QListWidget *_asset_list_widget = nullptr;
    QWidget *_obj_panel = nullptr;
    QListWidget *_obj_group_list = nullptr;
    USDViewerWidget *_obj_preview = nullptr;
    QPushButton *_btn_change_base = nullptr;
    QPushButton *_btn_pick_pdf = nullptr;
    QPushButton *_btn_add_asset = nullptr;
    QPushButton *_btn_remove_asset = nullptr;
    QPushButton *_btn_info_source = nullptr;
    QPushButton *_btn_info_products = nullptr;
    QPushButton *_btn_start = nullptr;
    std::function<void(QDialog &)> _info_dialog_runner;
};

} // namespace zentile
