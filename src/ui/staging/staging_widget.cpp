#include "ui/staging/staging_widget.h"

#include "core/geometry/unwrap_roi_remap.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/raster_rules.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/product_combo.h"
#include "ui/common/services.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <algorithm>

namespace zentile {

namespace {

void debug(const std::string &text)
{
    log_line("DEBUG:", text);
}

// A missing or non-numeric key leaves the spin box as it was, so a partial record is fine. A value
// outside the box's range is clamped by setValue.
void set_number(QDoubleSpinBox *spin, const Record &params, const char *key)
{
    const auto it = params.find(key);
    if (it != params.end() && it->is_number())
        spin->setValue(it->get<double>());
}

// A text that matches no row leaves the current choice in place instead of clearing it.
void set_text(QComboBox *combo, const Record &params, const char *key)
{
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string())
        return;
    const int i = combo->findText(qs(it->get<std::string>()));
    if (i >= 0)
        combo->setCurrentIndex(i);
}

} // namespace

void StagingWidget::_connect_controls()
{
    auto guard = [this](const char *where, std::function<void()> body) {
        return [this, where, body = std::move(body)] { guarded(_services, where, body); };
    };
    connect(_combo_proj_type, &QComboBox::currentIndexChanged, this,
            guard("on_proj_type_changed", [this] { on_proj_type_changed(); }));
    connect(_combo_proj_type, &QComboBox::currentTextChanged, this,
            guard("emit_projection_change", [this] { emit_projection_change(); }));
    connect(_combo_axis, &QComboBox::currentIndexChanged, this,
            guard("emit_projection_change", [this] { emit_projection_change(); }));
    for (QDoubleSpinBox *spin : {_spin_rotation, _spin_off_x, _spin_off_y})
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                guard("emit_projection_change", [this] { emit_projection_change(); }));
    connect(_spin_scale_u, &QDoubleSpinBox::valueChanged, this,
            [this](double u) { guarded(_services, "scale_u", [&] { _on_scale_u_changed(u); }); });
    connect(_spin_scale_v, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { guarded(_services, "scale_v", [&] { _on_scale_v_changed(v); }); });
    connect(_btn_lock_ratio, &QPushButton::toggled, this, [this](bool on) { _on_lock_toggled(on); });
    connect(_uv_source_group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *b, bool checked) {
        guarded(_services, "on_uv_source_changed", [&] { on_uv_source_changed(b, checked); });
    });
    connect(_spin_front_face, &QComboBox::currentIndexChanged, this, [this](int i) {
        guarded(_services, "_on_front_face_changed",
                [&] { _on_front_face_changed(_spin_front_face->itemData(i).toInt()); });
    });
    connect(_preview_layer_combo, &QComboBox::currentIndexChanged, this, [this](int i) {
        guarded(_services, "_on_preview_layer_changed", [&] { _on_preview_layer_changed(i); });
    });
    connect(_adv_proj_group, &QGroupBox::toggled, this, [this](bool on) { _on_adv_proj_toggled(on); });
    connect(_btn_reset, &QPushButton::clicked, this,
            guard("reset_projection_logic", [this] { reset_projection_logic(); }));
    connect(_btn_fit, &QPushButton::clicked, this,
            guard("fit_projection_logic", [this] { fit_projection_logic(); }));
    // The selector is a view of the state's list; the tab enters the product the
    // state makes active, and a new list's active one at once.
    follow_products(*_active_asset_combo, _state, _services, QStringLiteral("No Products Found"));
    connect(&_state, &ProjectState::products_replaced, this,
            [this] { guarded(_services, "set_project_assets", [this] { set_project_assets(); }); });
    // the project tab changed the shown product's model groups
    connect(&_state, &ProjectState::product_groups_changed, this, [this](int i) {
        guarded(_services, "load_custom_model", [this, i] {
            const RecordPtr p = _state.products()[static_cast<std::size_t>(i)];
            if (p == _current_product())
                load_custom_model(record_text(*p, "obj_path"), record_text_list(*p, "selected_groups"));
        });
    });
    connect(this, &StagingWidget::projection_changed, _viewer, &USDViewerWidget::apply_projection);
    connect(&_state, &ProjectState::active_product_changed, this, [this](int i) {
        guarded(_services, "on_asset_selected", [this, i] {
            if (i < 0)
                _current.reset();
            else if (_state.products()[static_cast<std::size_t>(i)] != _current)
                on_asset_selected(i);
        });
    });
    connect(_viewer, &USDViewerWidget::projectionChanged, this, [this](const Record &params) {
        guarded(_services, "update_ui_from_projection", [&] { update_ui_from_projection(params); });
    });
    // a model that loads only in part, or not at all, is told with the reason
    connect(_viewer, &USDViewerWidget::loadReported, this, [this](const QString &status) {
        guarded(_services, "load_reported", [&] {
            if (status.isEmpty()) {
                if (_services.status().startsWith(QStringLiteral("Error loading Model: ")))
                    _services.set_status({});
                return;
            }
            _services.set_status(status);
            _services.dialogs().message(this, Dialogs::Icon::Warning, QStringLiteral("Error loading Model"),
                                        status, {});
        });
    });
}

RecordPtr StagingWidget::_current_product() const
{
    // only the record the controls show, and only while it is listed
    const RecordList &products = _state.products();
    return std::find(products.begin(), products.end(), _current) != products.end() ? _current : nullptr;
}

int StagingWidget::current_asset_index() const
{
    const RecordList &products = _state.products();
    const auto it = std::find(products.begin(), products.end(), _current);
    return _current && it != products.end() ? static_cast<int>(it - products.begin()) : -1;
}

QString StagingWidget::projection_type() const
{
    return _combo_proj_type->currentText();
}

void StagingWidget::upload_texture(const QString &path)
{
    _viewer->update_texture(path);
}

Record StagingWidget::_params_from_controls() const
{
    Record r = Record::object();
    r["type"] = u8(_combo_proj_type->currentText());
    r["axis"] = u8(_combo_axis->currentText());
    r["scale_u"] = _spin_scale_u->value();
    r["scale_v"] = _spin_scale_v->value();
    r["rotation"] = _spin_rotation->value();
    r["offset_x"] = _spin_off_x->value();
    r["offset_y"] = _spin_off_y->value();
    return r;
}

void StagingWidget::emit_projection_change()
{
    const Record params = _params_from_controls();
    if (const RecordPtr p = _current_product()) {
        const std::string mode = _radio_uv_custom->isChecked() ? "Custom" : "Original";
        (*p)["projection_params"] = params;
        (*p)["uv_source_mode"] = mode;
        const QString obj = record_text(*p, "obj_path");
        if (!obj.isEmpty())
            for (const RecordPtr &other : _state.products())
                if (other && other != p && record_text(*other, "obj_path") == obj) {
                    (*other)["projection_params"] = params;
                    (*other)["uv_source_mode"] = mode;
                }
    }
    debug("Emitting Projection Params: " + params.dump());
    emit projection_changed(params);
    debug("Calling viewer.apply_projection");
    _viewer->apply_projection(params);
}

void StagingWidget::update_ui_from_projection(const Record &params)
{
    if (const RecordPtr p = _current_product()) {
        Record &stored = (*p)["projection_params"];
        if (!stored.is_object())
            stored = Record::object();
        if (params.is_object())
            for (auto it = params.begin(); it != params.end(); ++it)
                stored[it.key()] = it.value();
    }
    if (!params.is_object())
        return;
    block_ui_signals(true);
    try {
        set_number(_spin_scale_u, params, "scale_u");
        set_number(_spin_scale_v, params, "scale_v");
        set_number(_spin_rotation, params, "rotation");
        set_number(_spin_off_x, params, "offset_x");
        set_number(_spin_off_y, params, "offset_y");
        set_text(_combo_proj_type, params, "type");
        set_text(_combo_axis, params, "axis");
        if (_spin_scale_v->value() > 0.0)
            _scale_ratio = _spin_scale_u->value() / _spin_scale_v->value();
    } catch (...) {
        block_ui_signals(false);
        throw;
    }
    block_ui_signals(false);
}

void StagingWidget::block_ui_signals(bool block)
{
    for (QObject *o : std::initializer_list<QObject *>{_spin_scale_u, _spin_scale_v, _spin_rotation,
                                                       _spin_off_x, _spin_off_y, _combo_proj_type, _combo_axis})
        o->blockSignals(block);
}

void StagingWidget::_on_scale_u_changed(double u)
{
    if (_scale_guard)
        return;
    const QScopedValueRollback<bool> guard(_scale_guard, true);
    if (_btn_lock_ratio->isChecked())
        _spin_scale_v->setValue(u / _scale_ratio);
    else if (_spin_scale_v->value() > 0.0)
        _scale_ratio = u / _spin_scale_v->value();
    emit_projection_change();
}

void StagingWidget::_on_scale_v_changed(double v)
{
    if (_scale_guard)
        return;
    const QScopedValueRollback<bool> guard(_scale_guard, true);
    if (_btn_lock_ratio->isChecked())
        _spin_scale_u->setValue(v * _scale_ratio);
    else if (v > 0.0)
        _scale_ratio = _spin_scale_u->value() / v;
    emit_projection_change();
}

void StagingWidget::_on_lock_toggled(bool on)
{
    if (on && _spin_scale_v->value() > 0.0)
        _scale_ratio = _spin_scale_u->value() / _spin_scale_v->value();
}

// Runs body synchronously under a wait cursor and a status text. Qt stacks override cursors, so
// each call must undo exactly the one it set.
void StagingWidget::_with_wait(const QString &status, const std::function<void()> &body)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    _services.set_status(status);
    // The flag is up during processEvents alone. If an event handled there leads back into this
    // function, the inner call skips its own event processing instead of recursing.
    if (!_waiting) {
        // Paints the status text before the blocking work; no user input meanwhile.
        const QScopedValueRollback<bool> guard(_waiting, true);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // The clean-up sits in a destructor so that it also runs when body throws, before the
    // exception reaches the caller.
    struct Restore
    {
        Services &services;
        ~Restore()
        {
            services.set_status({});
            QApplication::restoreOverrideCursor();
        }
    } restore{_services};
    body();
}

void StagingWidget::on_proj_type_changed()
{
    const QString type = _combo_proj_type->currentText();
    const RecordPtr before = _current_product();
    const bool was_widened = before && is_cylindrical(record_projection_type(*before));
    {
        const QSignalBlocker block(_combo_axis);
        if (type == QStringLiteral("Cylindrical") || type == QStringLiteral("Spherical"))
            _combo_axis->setCurrentText(QStringLiteral("+Y"));
        else if (type == QStringLiteral("Planar") && _combo_axis->currentText() != QStringLiteral("+Z") &&
                 _combo_axis->currentText() != QStringLiteral("-Z"))
            _combo_axis->setCurrentText(QStringLiteral("+Z"));
    }
    const bool unwrap = type == QStringLiteral("Unwrap_uv");
    _front_face_row->setVisible(unwrap);
    if (unwrap)
        if (const RecordPtr p = _current_product()) {
            const QSignalBlocker block(_combo_proj_type);
            _with_wait(QStringLiteral("Running Smart UV Remapping... Please wait."), [&] {
                load_custom_model(record_text(*p, "obj_path"), record_text_list(*p, "selected_groups"));
            });
        }
    emit_projection_change();
    // The staging texture follows the export's widening, and the fit its new size.
    if (const RecordPtr p = _current_product(); p && is_cylindrical(record_projection_type(*p)) != was_widened)
        _on_preview_layer_changed(_preview_layer_combo->currentIndex());
    fit_projection_logic();
}

void StagingWidget::on_uv_source_changed(QAbstractButton *button, bool checked)
{
    if (!checked)
        return;
    const bool custom = button == _radio_uv_custom;
    _viewer->set_uv_source(custom ? "Custom" : "Original");
    _proj_group->setEnabled(custom);
    _trans_group->setEnabled(custom);
    if (custom) {
        emit_projection_change();
    } else if (const RecordPtr p = _current_product()) {
        (*p)["uv_source_mode"] = "Original";
    }
}

void StagingWidget::_on_front_face_changed(int value)
{
    if (_combo_proj_type->currentText() != QStringLiteral("Unwrap_uv"))
        return;
    const RecordPtr p = _current_product();
    if (!p)
        return;
    _with_wait(QStringLiteral("Rotating front face (offset %1)...").arg(value), [&] {
        load_custom_model(record_text(*p, "obj_path"), record_text_list(*p, "selected_groups"));
    });
}

void StagingWidget::load_custom_model(const QString &file_path, const QStringList &selected_groups)
{
    QString path = file_path;
    if (path.isEmpty()) {
        path =
            _services.dialogs().open_file(this, QStringLiteral("Load 3D Model"), {},
                                          QStringLiteral("3D Files (*.usd *.usda *.usdc *.obj *.gltf *.glb)"));
        if (path.isEmpty())
            return;
    }
    std::vector<RoiItem> rects;
    for (const NormRect &r : unwrap_rois_in_square(_state.multi_rois(), _state.page_size()))
        rects.emplace_back(r);
    const QVariant face = _spin_front_face->currentData();
    _viewer->load_usd(path, selected_groups, rects, face.isValid() ? face.toInt() : 0);
    if (!rects.empty()) {
        {
            const QSignalBlocker b1(_radio_uv_custom);
            const QSignalBlocker b2(_radio_uv_original);
            const QSignalBlocker b3(_uv_source_group);
            _radio_uv_custom->setChecked(true);
        }
        {
            const QSignalBlocker block(_combo_proj_type);
            _combo_proj_type->setCurrentText(QStringLiteral("Unwrap_uv"));
        }
        _front_face_row->setVisible(true);
        emit_projection_change();
    } else {
        _front_face_row->setVisible(false);
        if (_radio_uv_custom->isChecked())
            emit_projection_change();
    }
}

void StagingWidget::set_project_assets()
{
    _current.reset();
    on_asset_selected(_state.active_index());
}

void StagingWidget::on_asset_selected(int index)
{
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    select_quietly(*_active_asset_combo, index);
    const RecordPtr p = products[static_cast<std::size_t>(index)];
    _current = p;
    {
        const QSignalBlocker block(_preview_layer_combo);
        _preview_layer_combo->clear();
        _preview_layer_combo->addItem(QStringLiteral("\u29C6 All layers (combined)"));
        const auto groups = p->find("shader_groups");
        if (groups != p->end() && groups->is_array())
            for (const Record &g : *groups) {
                const QString name = record_text(g, "name");
                if (!name.isEmpty())
                    _preview_layer_combo->addItem(QStringLiteral("\U0001F7E5 ") + name, name);
            }
    }
    const bool original = record_text(*p, "uv_source_mode") == QStringLiteral("Original");
    {
        const QSignalBlocker b1(_radio_uv_original);
        const QSignalBlocker b2(_radio_uv_custom);
        const QSignalBlocker b3(_uv_source_group);
        (original ? _radio_uv_original : _radio_uv_custom)->setChecked(true);
    }
    _viewer->set_uv_source(original ? "Original" : "Custom");
    std::optional<Record> params;
    const auto stored = p->find("projection_params");
    if (stored != p->end() && stored->is_object() && !stored->empty())
        params = *stored;
    if (params)
        update_ui_from_projection(*params);
    else
        reset_projection_logic();
    load_custom_model(record_text(*p, "obj_path"), record_text_list(*p, "selected_groups"));
    if (params)
        _viewer->apply_projection(*params);
    _on_preview_layer_changed(_preview_layer_combo->currentIndex());
}

void StagingWidget::_on_preview_layer_changed(int index)
{
    const RecordPtr p = _current_product();
    if (!p || !generate_staging_texture)
        return;
    const auto stored = p->find("projection_params");
    const std::optional<Record> params = stored != p->end() && stored->is_object() && !stored->empty()
                                             ? std::optional<Record>(*stored)
                                             : std::nullopt;
    _with_wait(QStringLiteral("Rendering Staging Texture... (Calcul en cours)"), [&] {
        _viewer->clear_texture();
        const std::optional<QString> layer =
            index > 0 ? std::optional<QString>(_preview_layer_combo->itemData(index).toString()) : std::nullopt;
        const QString path = generate_staging_texture(*p, layer);
        if (!path.isEmpty() && QFileInfo::exists(path)) {
            _viewer->update_texture(path);
            if (params)
                _viewer->apply_projection(*params);
        }
    });
}

void StagingWidget::_on_adv_proj_toggled(bool checked)
{
    _adv_proj_group->setTitle(checked ? QStringLiteral("\u25BE ADVANCED  (Axis / Transform UV)")
                                      : QStringLiteral("\u25B8 ADVANCED"));
    _axis_label->setVisible(checked);
    _combo_axis->setVisible(checked);
    _trans_group->setVisible(checked);
}

void StagingWidget::reset_projection_logic()
{
    debug("BUTTON 'Reset' CLICKED (StagingWidget)");
    _viewer->reset_projection();
}

void StagingWidget::fit_projection_logic()
{
    debug("BUTTON 'Fit to Mesh' CLICKED (StagingWidget)");
    _viewer->fit_to_mesh();
}

} // namespace zentile
