// The studio's products, layers and rows: product switching, the context handed
// over, the reconciliation with the groups, row handlers, the mesh copy and the
// preview.

#include "ui/studio/shader_studio_widget.h"

#include "core/geometry/viewport_model.h"
#include "core/export/extractor_export_document.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/temp_names.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/product_combo.h"
#include "ui/studio/layer_item_widget.h"
#include "ui/studio/preview_maps.h"
#include "ui/studio/preview_masks.h"
#include "ui/common/off_thread.h"
#include "ui/common/prepared_images.h"
#include "ui/viewer/shader_studio_viewer_widget.h"

#include <QScopedValueRollback>
#include "ui/studio/standard_material_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zentile {

namespace {

constexpr const char *kRowStyle =
    "QFrame#%1 { background-color: #1C1C1C; border: 1px solid #272727; border-radius: 4px; }"
    "QFrame#%1:hover { border: 1px solid #383838; }";
constexpr const char *kRowHighlight =
    "QFrame#%1 { background-color: #162132; border: 1px solid #00A3FF; border-radius: 4px; }";

QString row_style(const QString &object_name, bool highlighted)
{
    return QString::fromUtf8(highlighted ? kRowHighlight : kRowStyle).arg(object_name);
}

bool in_list(const RecordList &list, const RecordPtr &r)
{
    return r && std::find(list.begin(), list.end(), r) != list.end();
}

QString existing(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// --- Products -------------------------------------------------------------------

void ShaderStudioWidget::_store_into(const RecordPtr &record) const
{
    if (!record || !record->is_object())
        return;
    Json saved = _model.saved_copy();
    // nothing was entered for a record without materials: it stays without the key
    if (saved.empty() && !record->contains("shader_materials"))
        return;
    (*record)["shader_materials"] = std::move(saved);
}

void ShaderStudioWidget::store_current_materials()
{
    if (in_list(_state.products(), _current_record))
        _store_into(_current_record);
}

void ShaderStudioWidget::set_project_assets()
{
    // Only into the record the layers came from, and only when it is still listed.
    const RecordList &products = _state.products();
    if (in_list(products, _current_record))
        _store_into(_current_record);
    const int index = _state.active_index();
    if (index < 0)
        return;
    log_line("[ShaderStudio]", "set_project_assets: " + std::to_string(products.size()) +
                                   " asset(s), _current_asset_idx=" + std::to_string(index));
    _current_record.reset();
    _enter_product(index);
}

void ShaderStudioWidget::on_asset_selected(int index)
{
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    if (in_list(products, _current_record))
        _store_into(_current_record);
    select_quietly(*_active_asset_combo, index);
    _enter_product(index);
    const Record &r = *products[static_cast<std::size_t>(index)];
    set_obj_path(record_text(r, "obj_path"), record_text_list(r, "selected_groups"));
    emit asset_changed_signal(index);
}

void ShaderStudioWidget::_enter_product(int index)
{
    ++_model_generation;
    const RecordPtr record = _state.products()[static_cast<std::size_t>(index)];
    _current_record = record;
    const QStringList keys = _model.layers_order();
    for (const QString &key : keys)
        _remove_row(key);
    _model.clear();
    // The panel's values and layer belong to the product left behind.
    _material_panel->reset();
    _selected_key.clear();
    if (const auto saved = record_shader_materials(*record); saved && !saved->empty())
        _model.load_saved(*saved);
}

int ShaderStudioWidget::current_asset_index() const
{
    const RecordList &products = _state.products();
    const auto it = std::find(products.begin(), products.end(), _current_record);
    return _current_record && it != products.end() ? static_cast<int>(it - products.begin()) : -1;
}

void ShaderStudioWidget::select_resolution(int res)
{
    const int i = _res_combo->findText(QString::number(res));
    if (i >= 0)
        _res_combo->setCurrentIndex(i);
}

void ShaderStudioWidget::set_generate_enabled(bool on)
{
    _btn_generate_masks->setEnabled(on);
}

void ShaderStudioWidget::set_obj_path(const QString &path, const QStringList &selected_groups)
{
    _obj_path = path;
    _obj_groups = selected_groups;
}

// --- Context ----------------------------------------------------------------------

void ShaderStudioWidget::set_context(int res_val, const QString &project_dir)
{
    _res_val = res_val;
    _project_dir = project_dir;
}

void ShaderStudioWidget::set_base_path(const QString &path)
{
    _base_texture_path = path;
    if (Json *base = _model.entry(kBaseLayerId))
        (*base)["mask_path"] = u8(path);
    _refresh_preview();
}

void ShaderStudioWidget::set_groups(const Json &groups_data,
                                    const std::map<QString, QString> &existing_mask_paths)
{
    ++_model_generation;
    const QStringList removed = _model.set_groups(groups_data, existing_mask_paths, _base_texture_path);
    for (const QString &key : removed)
        _remove_row(key);
    _sync_rows();
    _generate_missing_masks();
    _refresh_preview();
    _on_row_selected(kBaseLayerId);
}

void ShaderStudioWidget::_generate_missing_masks()
{
    if (!_state.extractor() || !_state.colors())
        return;
    if (_masking) {
        // the running generation is for entries that are changing: it stops early
        _mask_again = true;
        if (_mask_cancel)
            _mask_cancel->store(true);
        return;
    }
    const QScopedValueRollback<bool> running(_masking, true);
    do {
        _mask_again = false;
        try {
            // On a worker, into a copy of the entries; the paths it sets are taken
            // back while the entries are still those of this generation.
            const quint64 generation = _model_generation;
            const RecordPtr product = _current_record;
            const QString projection = product ? record_projection_type(*product) : QStringLiteral("Planar");
            StudioLayerModel copy = _model;
            // Held for the whole generation: a document load meanwhile replaces the
            // state's analysers, not these.
            const std::shared_ptr<AIExtractor> extractor = _state.extractor();
            const std::shared_ptr<ColorExtractor> colors = _state.colors();
            if (!extractor || !colors)
                break;
            const CropSpec crop{_state.roi(), _state.multi_rois()};
            const QString dir = preview_masks_dir();
            const auto cancel = std::make_shared<std::atomic<bool>>(false);
            _mask_cancel = cancel;
            run_off_gui_thread([&] {
                ExtractorExportDocument doc(*extractor, *colors);
                generate_preview_masks(
                    copy, doc, crop, dir, [&cancel] { return !cancel->load(); }, projection);
            });
            _mask_cancel.reset();
            if (generation != _model_generation || product != _current_record)
                continue;
            for (const auto &[key, entry] : copy.layer_data().items())
                if (Json *live = _model.entry(qs(key)); live && entry.contains("mask_path"))
                    (*live)["mask_path"] = entry["mask_path"];
        } catch (const std::exception &e) {
            _mask_cancel.reset();
            log_line("[ShaderStudio]", std::string("Preview masks failed: ") + e.what());
        } catch (...) {
            _mask_cancel.reset();
            log_line("[ShaderStudio]", "Preview masks failed");
        }
    } while (_mask_again);
}

// --- Rows -------------------------------------------------------------------------

QFrame *ShaderStudioWidget::row_container(const QString &key) const
{
    const auto it = _containers.find(key);
    return it == _containers.end() ? nullptr : it->second;
}

LayerItemWidget *ShaderStudioWidget::row(const QString &key) const
{
    const auto it = _rows.find(key);
    return it == _rows.end() ? nullptr : it->second;
}

void ShaderStudioWidget::_add_row(const QString &key)
{
    const bool base = key == kBaseLayerId;
    auto *container = new QFrame(_list_layout->parentWidget());
    container->setObjectName(QStringLiteral("lc_") + key);
    container->setStyleSheet(row_style(container->objectName(), false));
    auto *inner = new QVBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    auto *item = new LayerItemWidget(layer_display_name(key), base, container);
    inner->addWidget(item);
    const Json *e = _model.entry(key);
    const LayerValues v = e ? layer_values(*e) : LayerValues{};
    item->set_material(v.diffuse, v.metallic, v.roughness);
    if (e)
        item->enable_box()->setChecked(layer_enabled(*e));
    connect(item, &LayerItemWidget::toggled, this,
            [this](const QString &n, bool on) { _on_row_toggled(n, on); });
    connect(item, &LayerItemWidget::move_up, this, [this](const QString &n) { _on_row_moved(n, true); });
    connect(item, &LayerItemWidget::move_down, this, [this](const QString &n) { _on_row_moved(n, false); });
    connect(item, &LayerItemWidget::selected, this, [this](const QString &n) { _on_row_selected(n); });
    _rows[key] = item;
    _containers[key] = container;
}

void ShaderStudioWidget::_remove_row(const QString &key)
{
    if (QFrame *c = row_container(key)) {
        _list_layout->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    _rows.erase(key);
    _containers.erase(key);
    _model.remove(key);
    // the panel's store goes with the layer
    _material_panel->forget(key);
}

void ShaderStudioWidget::_sync_rows()
{
    for (const QString &key : _model.layers_order())
        if (!row(key))
            _add_row(key);
    _rebuild_list();
}

void ShaderStudioWidget::_rebuild_list()
{
    while (QLayoutItem *item = _list_layout->takeAt(0)) {
        if (item->widget())
            item->widget()->hide();
        delete item;
    }
    for (const QString &key : _model.layers_order()) {
        if (QFrame *c = row_container(key)) {
            _list_layout->addWidget(c);
            c->show();
        }
    }
}

void ShaderStudioWidget::_highlight(const QString &name_or_key)
{
    const QString key = layer_key_of(name_or_key);
    for (const auto &[k, c] : _containers)
        c->setStyleSheet(row_style(c->objectName(), k == key));
}

void ShaderStudioWidget::_on_row_selected(const QString &name)
{
    const QString key = layer_key_of(name);
    _selected_key = key;
    if (const Json *e = _model.entry(key)) {
        _material_panel->save_current();
        _material_panel->load_layer(key, *e);
    }
    _highlight(key);
}

void ShaderStudioWidget::_on_row_toggled(const QString &name, bool checked)
{
    if (Json *e = _model.entry(layer_key_of(name))) {
        (*e)["enabled"] = checked;
        _refresh_preview();
    }
}

void ShaderStudioWidget::_on_row_moved(const QString &name, bool up)
{
    const QString key = layer_key_of(name);
    if (!(up ? _model.move_up(key) : _model.move_down(key)))
        return;
    _rebuild_list();
    _refresh_preview();
}

void ShaderStudioWidget::_on_material_changed()
{
    _material_panel->save_current();
    const QString key = _selected_key;
    if (_model.entry(key)) {
        const LayerValues v = _material_panel->get_values();
        _model.apply_values(key, v);
        if (LayerItemWidget *r = row(key))
            r->set_material(v.diffuse, v.metallic, v.roughness);
        if (_sync_box->isChecked()) {
            for (const RecordPtr &p : _state.products())
                if (p && p != _current_record)
                    StudioLayerModel::sync_values_into(*p, key, v);
        }
    }
    // A slider drag sends a move per step: one refresh for the moves already queued.
    if (_refresh_pending)
        return;
    _refresh_pending = true;
    QTimer::singleShot(0, this, [this] {
        _refresh_pending = false;
        _refresh_preview();
    });
}

// --- Mesh and preview ---------------------------------------------------------------

void ShaderStudioWidget::set_mesh_from_viewer(const ViewportModel *staging_viewer)
{
    if (!staging_viewer)
        return;
    _staging = staging_viewer->mesh;
    MeshArrays shown = staging_viewer->mesh;
    if (!staging_viewer->_unwrap_uvs.empty()) {
        shown.uvs = staging_viewer->_unwrap_uvs;
        shown.uv_indices = staging_viewer->_unwrap_uv_indices;
        log_line("[ShaderStudio]",
                 "Using " + std::to_string(shown.uvs.size()) + " Unwrap UVs from staging viewer");
    }
    _viewer->set_mesh(shown, *staging_viewer);
    _shown = shown;
    _viewer->set_uv_source_mode(QStringLiteral("Original"));

    if (in_list(_state.products(), _current_record)) {
        const MeshData mesh = MeshData::from(shown);
        set_mesh_data(*_current_record, mesh);
        log_line("[ShaderStudio]", "Mesh cached in project_assets[" + std::to_string(current_asset_index()) +
                                       "]: " + std::to_string(mesh.points.size()) + " pts | " +
                                       std::to_string(mesh.uvs.size()) + " uvs");
    }

    _viewer->on_mesh_updated();
    if (staging_viewer->mesh_bounds)
        _viewer->frame_scene();
    _viewer->request_repaint();
    const Json *base = _model.entry(kBaseLayerId);
    QString albedo = existing(_last_albedo_path);
    if (albedo.isEmpty() && base)
        albedo = existing(layer_mask_path(*base));
    if (albedo.isEmpty())
        albedo = existing(_base_texture_path);
    if (!albedo.isEmpty())
        _show_albedo(albedo);
}

void ShaderStudioWidget::_show_albedo(const QString &path)
{
    const unsigned ask = ++_albedo_asks;
    if (has_prepared(path, PreparedKind::Rgba)) {
        _viewer->update_texture(path);
        return;
    }
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, path, ask] {
        watcher->deleteLater();
        if (ask == _albedo_asks)
            _viewer->update_texture(path);
    });
    watcher->setFuture(QtConcurrent::run([path] { prepare_texture_image(path, false); }));
}

void ShaderStudioWidget::_refresh_preview(int size)
{
    if (_refreshing) {
        _refresh_again = size;
        return;
    }
    const QScopedValueRollback<bool> running(_refreshing, true);
    std::optional<int> next = size;
    while (next) {
        const int s = *next;
        _refresh_again.reset();
        try {
            // Composed and written on a worker from a copy of the entries.
            const StudioLayerModel copy = _model;
            const QString base = _base_texture_path;
            const bool flip = _flip_x_box->isChecked();
            const QString dir = shader_studio_dir();
            const PreviewMapPaths p = run_off_gui_thread([&] {
                PreviewMapPaths written = write_preview_maps(compose_preview_maps(copy, base, s, flip), dir, s);
                // read ahead for their uploads
                prepare_texture_image(written.albedo, false);
                for (const QString *grey :
                     {&written.metallic, &written.roughness, &written.reflection, &written.coating})
                    prepare_texture_image(*grey, true);
                prepare_texture_image(written.emission, false);
                return written;
            });
            _last_albedo_path = p.albedo;
            _show_albedo(p.albedo);
            _viewer->set_metallic_texture(p.metallic);
            _viewer->set_roughness_texture(p.roughness);
            _viewer->set_advanced_textures(p.reflection, p.coating, p.emission);
        } catch (const std::exception &e) {
            _set_status(QStringLiteral("\u26a0\ufe0f Preview error: ") + QString::fromUtf8(e.what()));
            log_line("[ShaderStudio]", std::string("Preview error: ") + e.what());
        } catch (...) {
            _set_status(QStringLiteral("\u26a0\ufe0f Preview error: unknown error"));
        }
        next = _refresh_again;
    }
}

} // namespace zentile
