#pragma once
// The "PREVIEW PROJECTION" tab: the scrollable projection controls beside the
// staging viewport. The projection parameters and UV source mode are kept in the
// product records of the project state's list (edited in place).

#include "core/util/records.h"
#include "ui/common/pane_links.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zentile {

class ProjectState;
class Services;
class USDViewerWidget;

class StagingWidget : public QWidget, public StagingTarget, public ModelView
{
    Q_OBJECT
public:
    StagingWidget(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // The state's new product list: its active product entered (run by the state's
    // products_replaced).
    void set_project_assets();
    // Selects product `index` of the state's list: its layers, UV source, projection,
    // model and staging texture. The tab follows the state by itself: a new list
    // enters its active product, a switch the product made active.
    void on_asset_selected(int index);
    // Loads a model into the viewport (no path: asks for one), box-unwrapped into
    // the project's multi-ROI rectangles when there are any.
    void load_custom_model(const QString &file_path = {}, const QStringList &selected_groups = {});
    // The model chosen in the project tab (ModelView): load_custom_model.
    void show_model(const QString &obj, const QStringList &groups) override { load_custom_model(obj, groups); }
    // The projection type selector's text and the viewport's texture (StagingTarget).
    [[nodiscard]] QString projection_type() const override;
    void upload_texture(const QString &path) override;

    // The position of the shown product in the state's list (-1: none).
    [[nodiscard]] int current_asset_index() const;

    // Writes the controls' record into the current product (and the products that
    // share its model), emits projection_changed and applies it to the viewport.
    void emit_projection_change();
    // Takes a record reported by the viewport into the controls and the current
    // product, without writing anything else.
    void update_ui_from_projection(const zentile::Record &params);
    void on_proj_type_changed();
    void on_uv_source_changed(QAbstractButton *button, bool checked);
    void _on_front_face_changed(int value);
    void _on_preview_layer_changed(int index);
    void _on_adv_proj_toggled(bool checked);
    void reset_projection_logic();
    void fit_projection_logic();
    void block_ui_signals(bool block);

    // The staging texture of a product and layer (none: every layer), or "" when
    // none was made: the state's document rendered by the groups' rule (tests give
    // their own).
    std::function<QString(const Record &product, const std::optional<QString> &layer)> generate_staging_texture;

    [[nodiscard]] USDViewerWidget *viewer() const { return _viewer; }
    [[nodiscard]] QComboBox *active_asset_combo() const { return _active_asset_combo; }
    [[nodiscard]] QComboBox *preview_layer_combo() const { return _preview_layer_combo; }
    [[nodiscard]] QRadioButton *radio_uv_original() const { return _radio_uv_original; }
    [[nodiscard]] QRadioButton *radio_uv_custom() const { return _radio_uv_custom; }
    [[nodiscard]] QButtonGroup *uv_source_group() const { return _uv_source_group; }
    [[nodiscard]] QGroupBox *uv_group() const { return _uv_group; }
    [[nodiscard]] QGroupBox *proj_group() const { return _proj_group; }
    [[nodiscard]] QComboBox *combo_proj_type() const { return _combo_proj_type; }
    [[nodiscard]] QWidget *front_face_row() const { return _front_face_row; }
    [[nodiscard]] QComboBox *spin_front_face() const { return _spin_front_face; }
    [[nodiscard]] QGroupBox *adv_proj_group() const { return _adv_proj_group; }
    [[nodiscard]] QLabel *axis_label() const { return _axis_label; }
    [[nodiscard]] QComboBox *combo_axis() const { return _combo_axis; }
    [[nodiscard]] QGroupBox *trans_group() const { return _trans_group; }
    [[nodiscard]] QDoubleSpinBox *spin_scale_u() const { return _spin_scale_u; }
    [[nodiscard]] QPushButton *btn_lock_ratio() const { return _btn_lock_ratio; }
    [[nodiscard]] QDoubleSpinBox *spin_scale_v() const { return _spin_scale_v; }
    [[nodiscard]] QDoubleSpinBox *spin_rotation() const { return _spin_rotation; }
    [[nodiscard]] QDoubleSpinBox *spin_off_x() const { return _spin_off_x; }
    [[nodiscard]] QDoubleSpinBox *spin_off_y() const { return _spin_off_y; }
    [[nodiscard]] QPushButton *btn_reset() const { return _btn_reset; }
    [[nodiscard]] QPushButton *btn_fit() const { return _btn_fit; }

signals:
    // Emitted at every write of the projection parameters from the controls.
    void projection_changed(const zentile::Record &params);

private:
    void _build_controls(QWidget *panel);
    void _connect_controls();
    void _on_scale_u_changed(double u);
    void _on_scale_v_changed(double v);
    void _on_lock_toggled(bool on);
    // Runs a blocking step with the wait cursor and a status text painted first.
    void _with_wait(const QString &status, const std::function<void()> &body);
    [[nodiscard]] RecordPtr _current_product() const;
    [[nodiscard]] Record _params_from_controls() const;

    ProjectState &_state;
    Services &_services;
    RecordPtr _current; // the product the controls show
    double _scale_ratio = 1.0;
    bool _scale_guard = false;
    bool _waiting = false;
    USDViewerWidget *_viewer = nullptr;
    QComboBox *_active_asset_combo = nullptr;
    QComboBox *_preview_layer_combo = nullptr;
    QRadioButton *_radio_uv_original = nullptr;
    QRadioButton *_radio_uv_custom = nullptr;
    QButtonGroup *_uv_source_group = nullptr;
    QGroupBox *_uv_group = nullptr;
    QGroupBox *_proj_group = nullptr;
    QComboBox *_combo_proj_type = nullptr;
    QWidget *_front_face_row = nullptr;
    QComboBox *_spin_front_face = nullptr;
    QGroupBox *_adv_proj_group = nullptr;
    QLabel *_axis_label = nullptr;
    QComboBox *_combo_axis = nullptr;
    QGroupBox *_trans_group = nullptr;
    QDoubleSpinBox *_spin_scale_u = nullptr;
    QPushButton *_btn_lock_ratio = nullptr;
    QDoubleSpinBox *_spin_scale_v = nullptr;
    QDoubleSpinBox *_spin_rotation = nullptr;
    QDoubleSpinBox *_spin_off_x = nullptr;
    QDoubleSpinBox *_spin_off_y = nullptr;
    QPushButton *_btn_reset = nullptr;
    QPushButton *_btn_fit = nullptr;
};

} // namespace zentile
