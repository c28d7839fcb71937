#include "ui/mask_designer/product_selectors.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/product_combo.h"
#include "ui/common/services.h"
#include "ui/groups/target_pane.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace zentile {

namespace {

QString name_or(const Record &r, const QString &fallback)
{
    return record_text(r, "name", fallback);
}

std::optional<std::array<double, 4>> roi_array(const std::optional<NormRect> &roi)
{
    if (!roi)
        return std::nullopt;
    return std::array<double, 4>{roi->x, roi->y, roi->w, roi->h};
}

} // namespace

ProductSelectors::ProductSelectors(ProjectState &state, Services &services, TargetPane &target,
                                   StagingWidget &staging, ShaderStudioWidget &studio,
                                   QObject *parent)
    : QObject(parent), _state(state), _services(services), _target(target), _staging(staging),
      _studio(studio)
{
    connect(_target.active_asset_combo, &QComboBox::currentIndexChanged, this, [this](int i) {
        guarded(_services, "_on_mask_designer_asset_changed",
                [this, i] { _on_mask_designer_asset_changed(i); });
    });
    connect(_target.btn_duplicate_variant, &QPushButton::clicked, this,
            [this] { guarded(_services, "_duplicate_variant", [this] { _duplicate_variant(); }); });
    connect(_target.btn_rename_variant, &QPushButton::clicked, this,
            [this] { guarded(_services, "_rename_variant", [this] { _rename_variant(); }); });
    connect(_target.btn_delete_variant, &QPushButton::clicked, this,
            [this] { guarded(_services, "_delete_variant", [this] { _delete_variant(); }); });
}

void ProductSelectors::_populate_product_selectors()
{
    const RecordList &products = _state.products();
    fill_product_combo(*_target.active_asset_combo, products);
    select_quietly(*_target.active_asset_combo, products.empty() ? -1 : 0);
    _last_active_asset_idx = -1;

    QComboBox *designer = _target.active_asset_combo;
    _staging.set_project_assets(products);
    QObject::disconnect(_staging.active_asset_combo, &QComboBox::currentIndexChanged, nullptr,
                        nullptr);
    connect(_staging.active_asset_combo, &QComboBox::currentIndexChanged, &_staging,
            &StagingWidget::on_asset_selected);
    connect(_staging.active_asset_combo, &QComboBox::currentIndexChanged, this,
            [designer](int i) {
                if (designer->currentIndex() != i)
                    designer->setCurrentIndex(i);
            });
    connect(_staging.active_asset_combo, &QComboBox::currentIndexChanged, this,
            [this] { _refresh_product_thumbnail(); });

    _studio.set_project_assets(products);
    QObject::disconnect(_studio.active_asset_combo, &QComboBox::currentIndexChanged, nullptr,
                        nullptr);
    connect(_studio.active_asset_combo, &QComboBox::currentIndexChanged, &_studio,
            &ShaderStudioWidget::on_asset_selected);
    connect(_studio.active_asset_combo, &QComboBox::currentIndexChanged, this,
            [designer](int i) {
                if (designer->currentIndex() != i)
                    designer->setCurrentIndex(i);
            });
    _selectors_filled = true;
}

void ProductSelectors::_on_products_replaced()
{
    // Nothing was handed over yet: the next load fills the selectors.
    if (!_selectors_filled)
        return;
    if (_state.products().empty()) {
        const QSignalBlocker block(_target.active_asset_combo);
        _target.active_asset_combo->clear();
        _last_active_asset_idx = -1;
        _staging.set_project_assets(_state.products());
        _studio.set_project_assets(_state.products());
        return;
    }
    // The removed product's working state is dropped (nothing is stored while the
    // tabs take the new list); product 0 becomes active everywhere with its own state.
    _populate_product_selectors();
    _on_mask_designer_asset_changed(0);
}

void ProductSelectors::_store_working_state(int index)
{
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    Record &rec = *products[static_cast<size_t>(index)];
    store_edit_state(rec, roi_array(_state.roi()), _state.shader_groups());
}

void ProductSelectors::_on_mask_designer_asset_changed(int index)
{
    const RecordList &products = _state.products();
    if (products.empty() || index < 0 || index >= static_cast<int>(products.size())) {
        log_line("[ASSET SWITCH]",
                 "ABORTED: no project_assets or index=" + std::to_string(index));
        return;
    }
    if (_syncing_assets) {
        log_line("[ASSET SWITCH]",
                 "Skipping sync (already syncing), index=" + std::to_string(index));
        return;
    }
    const RecordPtr rec = products[static_cast<size_t>(index)];
    const QString name = name_or(*rec, QStringLiteral("?"));
    select_quietly(*_target.active_asset_combo, index);
    {
        _syncing_assets = true;
        struct Clear
        {
            bool &flag;
            ~Clear() { flag = false; }
        } clear{_syncing_assets};
        log_line("[ASSET SWITCH]", "Switching to index=" + std::to_string(index) + " ('" +
                                       u8(name) + "'), last_idx=" +
                                       std::to_string(_last_active_asset_idx));
        if (_staging.active_asset_combo->currentIndex() != index &&
            index < _staging.active_asset_combo->count())
            _staging.active_asset_combo->setCurrentIndex(index);
        if (_studio.active_asset_combo->currentIndex() != index &&
            index < _studio.active_asset_combo->count())
            _studio.active_asset_combo->setCurrentIndex(index);
    }

    const int last = _last_active_asset_idx;
    if (last >= 0 && last < static_cast<int>(products.size()) && last != index) {
        _store_working_state(last);
        log_line("[ASSET SWITCH]",
                 "Saved " + std::to_string(_state.shader_groups().size()) +
                     " groups to old asset '" +
                     u8(name_or(*products[static_cast<size_t>(last)], QStringLiteral("?"))) +
                     "' (idx=" + std::to_string(last) + ")");
    }
    _last_active_asset_idx = index;
    _state.set_active_index(index);

    const auto roi = record_roi(*rec);
    _state.set_roi(roi ? std::optional<NormRect>(NormRect{(*roi)[0], (*roi)[1], (*roi)[2], (*roi)[3]})
                       : std::nullopt);
    if (reset_canvas)
        reset_canvas();

    const Json groups = record_shader_groups(*rec);
    log_line("[ASSET SWITCH]", "Loading " + std::to_string(groups.size()) + " groups for '" +
                                   u8(name) + "'");
    _state.load_shader_groups(groups);
    if (show_groups)
        show_groups();
    if (refresh_group_preview)
        refresh_group_preview();
    _services.set_status(QStringLiteral("Switched context to Product: ") + name);
    _refresh_product_thumbnail();
    if (prepare_studio)
        prepare_studio();
}

void ProductSelectors::_refresh_product_thumbnail()
{
    if (refresh_thumbnail)
        refresh_thumbnail();
    else if (_target.product_thumbnail)
        _target.product_thumbnail->update();
}

void ProductSelectors::_set_entry_text(int index, const QString &text)
{
    for (QComboBox *combo :
         {_target.active_asset_combo, _staging.active_asset_combo, _studio.active_asset_combo}) {
        if (index >= combo->count())
            continue;
        const QSignalBlocker block(combo);
        combo->setItemText(index, text);
    }
}

void ProductSelectors::_duplicate_variant()
{
    const int index = _target.active_asset_combo->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    _store_working_state(index);
    const Record &src = *products[static_cast<size_t>(index)];
    RecordPtr copy = make_variant_record(src);
    const auto name = _services.dialogs().text_input(
        _target.window(), QStringLiteral("Duplicate Variant"), QStringLiteral("New Variant Name:"),
        name_or(src, QStringLiteral("Asset")) + QStringLiteral(" Copy"));
    if (!name || name->isEmpty())
        return;
    (*copy)["name"] = u8(*name);
    _state.add_product(copy);
    // the tabs keep their own copy of the list: the new record joins it too
    _staging.project_assets = _state.products();
    _studio.project_assets = _state.products();
    const QString entry = QStringLiteral("🎯 ") + *name;
    {
        const QSignalBlocker block(_target.active_asset_combo);
        _target.active_asset_combo->addItem(entry);
    }
    for (QComboBox *combo : {_staging.active_asset_combo, _studio.active_asset_combo}) {
        const QSignalBlocker block(combo);
        combo->addItem(entry);
    }
    _target.active_asset_combo->setCurrentIndex(_target.active_asset_combo->count() - 1);
}

void ProductSelectors::_rename_variant()
{
    const int index = _target.active_asset_combo->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    Record &rec = *products[static_cast<size_t>(index)];
    const auto name = _services.dialogs().text_input(
        _target.window(), QStringLiteral("Rename Variant"), QStringLiteral("Variant Name:"),
        name_or(rec, QStringLiteral("Asset")));
    if (!name || name->isEmpty())
        return;
    rec["name"] = u8(*name);
    _set_entry_text(index, QStringLiteral("🎯 ") + *name);
}

void ProductSelectors::_delete_variant()
{
    const int index = _target.active_asset_combo->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    if (products.size() == 1) {
        _services.dialogs().message(_target.window(), Dialogs::Icon::Warning,
                                    QStringLiteral("Cannot Delete"),
                                    QStringLiteral("You must have at least one variant active."));
        return;
    }
    const RecordPtr doomed = products[static_cast<size_t>(index)];
    if (!_services.dialogs().question(
            _target.window(), QStringLiteral("Delete Variant"),
            QStringLiteral("Are you sure you want to delete '%1'?")
                .arg(name_or(*doomed, QStringLiteral("Asset")))))
        return;
    // Nothing is stored into any product on the way: the removed one's working state
    // is dropped, and the tabs take the shortened list before anything switches.
    RecordList rest;
    for (const RecordPtr &r : products)
        if (r != doomed)
            rest.push_back(r);
    _last_active_asset_idx = -1;
    _state.set_products(std::move(rest));
}

} // namespace zentile
