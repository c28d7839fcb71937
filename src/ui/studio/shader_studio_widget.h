#pragma once
// The "SHADER STUDIO" tab: the current product's layered material (one base layer
// and one mask layer per shader group) as rows and a material panel, product
// switching with each product's layers saved into its record, the context the main
// window hands over, the preview maps pushed to the lit view, and the environment
// and preview options. GUI thread.

#include "core/raster/raster_rules.h"
#include "core/util/records.h"
#include "ui/common/pane_links.h"
#include "ui/studio/studio_layer_model.h"
#include "ui/studio/studio_view.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zentile {

class AIExtractor;
class ColorExtractor;
class HdriBar;
class LayerItemWidget;
class ProjectState;
class Services;
class StandardMaterialPanel;

class ShaderStudioWidget : public QWidget, public StudioSettings, public ModelView
{
    Q_OBJECT
public:
    ShaderStudioWidget(ProjectState &state, Services &services, QWidget *parent = nullptr);
    // With a given view (tests); null takes make_studio_view().
    ShaderStudioWidget(ProjectState &state, Services &services, StudioView *view, QWidget *parent);

    // --- Operations of the main window ------------------------------------------
    // The state's new product list: the layers stored into the record they came from
    // when it is still listed, then the active product entered (run by the state's
    // products_replaced).
    void set_project_assets();
    // Leaves the current product (its layers saved into its record) and enters
    // product `index` of the state's list; nothing for an invalid index. The studio
    // follows the state by itself: a new list (its layers stored into the record they
    // came from when still listed) enters the active product, a switch the one made
    // active.
    void on_asset_selected(int index);
    // Keeps the model path and groups; the mesh comes from set_mesh_from_viewer.
    void set_obj_path(const QString &path, const QStringList &selected_groups = {});
    // The model chosen in the project tab (ModelView): set_obj_path.
    void show_model(const QString &obj, const QStringList &groups) override { set_obj_path(obj, groups); }
    // Copies the staging viewport's mesh into the view and the current product's
    // mesh_data; nothing without one.
    void set_mesh_from_viewer(const ViewportModel *staging_viewer);
    // Stores the resolution and project folder. The analysers, ROI and multi-ROI
    // rectangles are the project state's, read when used.
    void set_context(int res_val = 2048, const QString &project_dir = {});
    // The page's base render (or its multi-ROI square crop) as the base artwork.
    void set_base_path(const QString &path);
    // Brings the layers in line with the product's groups, generates the preview
    // masks, refreshes the preview and selects the base layer.
    void set_groups(const Json &groups_data, const std::map<QString, QString> &existing_mask_paths = {});
    // Composes the six maps, writes them and hands them to the view. Failures go to
    // the status label.
    void _refresh_preview(int size = 1024);

    // The model's entries saved into the current product's "shader_materials" (the
    // export calls it before it reads the products).
    void store_current_materials();

    // The resolution, its entries and the mask-only button (StudioSettings).
    [[nodiscard]] int resolution() const override { return _res_val; }
    void select_resolution(int res) override;
    void set_generate_enabled(bool on) override;

    // The position in the state's list of the product the layers belong to (-1: none).
    [[nodiscard]] int current_asset_index() const;
    // The product the layers belong to, or null.
    [[nodiscard]] RecordPtr current_record() const { return _current_record; }
    [[nodiscard]] const StudioLayerModel &layers() const { return _model; }
    [[nodiscard]] const QString &selected_key() const { return _selected_key; }
    [[nodiscard]] QFrame *row_container(const QString &key) const;
    [[nodiscard]] LayerItemWidget *row(const QString &key) const;
    // Context as handed over.
    [[nodiscard]] const ProjectState &state() const { return _state; }
    [[nodiscard]] const QString &project_dir() const { return _project_dir; }
    [[nodiscard]] const QString &base_texture_path() const { return _base_texture_path; }
    [[nodiscard]] const QString &last_albedo_path() const { return _last_albedo_path; }
    // The staging viewport's mesh last copied (the export falls back to it), or null.
    [[nodiscard]] const MeshArrays *staging_mesh() const { return _staging ? &*_staging : nullptr; }
    // The mesh handed to the view at the last copy (box-unwrap UVs in place), or null.
    [[nodiscard]] const MeshArrays *shown_mesh() const { return _shown ? &*_shown : nullptr; }

    // The model and its selected groups as last set by set_obj_path.
    [[nodiscard]] const QString &obj_path() const { return _obj_path; }
    [[nodiscard]] const QStringList &obj_groups() const { return _obj_groups; }

    [[nodiscard]] StudioView *viewer() const { return _viewer; }
    [[nodiscard]] QComboBox *active_asset_combo() const { return _active_asset_combo; }
    [[nodiscard]] QComboBox *res_combo() const { return _res_combo; }
    [[nodiscard]] QCheckBox *flip_x_box() const { return _flip_x_box; }
    [[nodiscard]] QCheckBox *smooth_normals_box() const { return _smooth_normals_box; }
    [[nodiscard]] QCheckBox *sync_box() const { return _sync_box; }
    [[nodiscard]] QProgressBar *progress_bar() const { return _progress_bar; }
    [[nodiscard]] QLabel *status_label() const { return _status_label; }
    [[nodiscard]] StandardMaterialPanel *material_panel() const { return _material_panel; }
    [[nodiscard]] HdriBar *hdri_bar() const { return _hdri_bar; }
    [[nodiscard]] QPushButton *btn_export_universal() const { return _btn_export_universal; }
    [[nodiscard]] QPushButton *btn_blender() const { return _btn_blender; }
    [[nodiscard]] QPushButton *btn_c4d() const { return _btn_c4d; }
    [[nodiscard]] QPushButton *btn_houdini() const { return _btn_houdini; }
    // "Generate Textures mask only": the mask-only generation runs on its click, the
    // group preview sets its state.
    [[nodiscard]] QPushButton *btn_generate_masks() const { return _btn_generate_masks; }

public slots:
    // The export and DCC buttons: they only emit the requests below; the studio's
    // export actions connect to them.
    void on_universal_export_clicked();
    void on_send_dcc_clicked(const QString &dcc_key);

signals:
    // Emitted after a product selection with its index.
    void asset_changed_signal(int index);
    // Emitted when "🚀 EXPORT 3D ASSETS (UNIVERSAL)" is clicked.
    void universal_export_requested();
    // Emitted when a DCC button is clicked, with "blender", "c4d" or "houdini".
    void send_dcc_requested(const QString &dcc_key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void _build(StudioView *view);
    QWidget *_build_left_column();
    QWidget *_build_right_column(StudioView *view);
    void _enter_product(int index);
    void _store_into(const RecordPtr &record) const;
    void _add_row(const QString &key);
    void _remove_row(const QString &key);
    void _rebuild_list();
    void _sync_rows();
    void _highlight(const QString &name_or_key);
    void _on_row_selected(const QString &name);
    void _on_row_toggled(const QString &name, bool checked);
    void _on_row_moved(const QString &name, bool up);
    void _on_material_changed();
    void _generate_missing_masks();
    void _load_preset(const QString &file);
    void _load_custom_hdri();
    void _set_status(const QString &text);

    ProjectState &_state;
    Services &_services;
    StudioLayerModel _model;
    std::map<QString, LayerItemWidget *> _rows;
    std::map<QString, QFrame *> _containers;
    QVBoxLayout *_list_layout = nullptr;
    QString _selected_key;
    // The record the layers belong to: stored by identity, so a removal that shifts
    // the indices never stores them into the record that moved into their place.
    RecordPtr _current_record;
    // Changes whenever the model is replaced or re-reconciled; a mask generation
    // pumping events stops when it changed underneath it.
    quint64 _model_generation = 0;
    QString _base_texture_path;
    QString _last_albedo_path;
    unsigned _albedo_asks = 0; // albedos asked of the view
    QString _project_dir;
    QString _obj_path;
    QStringList _obj_groups;
    int _res_val = 1024;
    std::optional<MeshArrays> _staging;
    std::optional<MeshArrays> _shown;
    bool _shown_once = false;
    bool _refresh_pending = false;
    // Hands the view an albedo; a file not read ahead is read on a worker first and
    // handed then, unless a newer albedo was handed meanwhile.
    void _show_albedo(const QString &path);
    // Mask generations and preview refreshes render on a worker; a call that comes
    // while one runs is taken up when it ends (the latest wins).
    bool _masking = false;
    bool _mask_again = false;
    std::shared_ptr<std::atomic<bool>> _mask_cancel;
    bool _refreshing = false;
    std::optional<int> _refresh_again;
    StudioView *_viewer = nullptr;
    QComboBox *_active_asset_combo = nullptr;
    QComboBox *_res_combo = nullptr;
    QCheckBox *_flip_x_box = nullptr;
    QCheckBox *_smooth_normals_box = nullptr;
    QCheckBox *_sync_box = nullptr;
    QProgressBar *_progress_bar = nullptr;
    QLabel *_status_label = nullptr;
    StandardMaterialPanel *_material_panel = nullptr;
    HdriBar *_hdri_bar = nullptr;
    QPushButton *_btn_export_universal = nullptr;
    QPushButton *_btn_blender = nullptr;
    QPushButton *_btn_c4d = nullptr;
    QPushButton *_btn_houdini = nullptr;
    QPushButton *_btn_generate_masks = nullptr;
};

} // namespace zentile
