#include "ui/mask_designer/product_selectors.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/pane_links.h"
#include "ui/common/product_combo.h"
#include "ui/common/services.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/groups/target_pane.h"
#include "ui/mask_designer/document_loader.h"

#include <QComboBox>
#include <QPushButton>
#include <QScopedValueRollback>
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
                                   WorkspacePane &workspace, ShaderGroupsController &groups,
                                   DocumentLoader &loader, StudioPreparation &studio, QObject *parent)
    : QObject(parent), _state(state), _services(services), _target(target), _workspace(workspace),
      _groups(groups), _studio(studio)
{
    QComboBox *designer = _target.active_asset_combo();
    connect(designer, &QComboBox::currentIndexChanged, this, [this](int i) {
        guarded(_services, "_on_mask_designer_asset_changed",
                [this, i] { _on_mask_designer_asset_changed(i); });
    });
    // a choice in another tab's selector sets this one, which runs the switch
    connect(&_state, &ProjectState::product_chosen, this, [this, designer](int i) {
        guarded(_services, "_on_mask_designer_asset_changed", [designer, i] {
            if (designer->currentIndex() != i)
                designer->setCurrentIndex(i);
        });
    });
    connect(&_state, &ProjectState::products_replaced, this,
            [this] { guarded(_services, "_on_products_replaced", [this] { _on_products_replaced(); }); });
    connect(&_state, &ProjectState::product_added, this, [this, designer](int index) {
        const QSignalBlocker block(designer);
        designer->insertItem(index,
                             QStringLiteral("🎯 ") +
                                 name_or(*_state.products()[static_cast<size_t>(index)], QStringLiteral("?")));
        designer->setCurrentIndex(_state.active_index());
    });
    connect(&_state, &ProjectState::product_renamed, this, [this, designer](int index) {
        if (index >= designer->count())
            return;
        const QSignalBlocker block(designer);
        designer->setItemText(index,
                              QStringLiteral("🎯 ") +
                                  name_or(*_state.products()[static_cast<size_t>(index)], QStringLiteral("?")));
    });
    // the product the state activates comes with its working state
    connect(&_state, &ProjectState::active_product_changed, this, [this, designer](int index) {
        select_quietly(*designer, index);
        _last_active_asset_idx = index;
    });
    // until the next load the selector shows the session's bare names
    connect(&_state, &ProjectState::session_loaded, this, [this, designer] {
        const QSignalBlocker block(designer);
        const RecordList &products = _state.products();
        for (int i = 0; i < designer->count() && i < static_cast<int>(products.size()); ++i)
            designer->setItemText(i, record_list_name(*products[static_cast<size_t>(i)]));
    });
    // the end of each load hands the list over again and switches to product 0
    connect(&loader, &DocumentLoader::load_finished, this, [this] {
        guarded(_services, "load_finished", [this] {
            if (_state.products().empty())
                return;
            _populate_product_selectors();
            _on_mask_designer_asset_changed(0);
        });
    });
    connect(_target.btn_duplicate_variant(), &QPushButton::clicked, this,
            [this] { guarded(_services, "_duplicate_variant", [this] { _duplicate_variant(); }); });
    connect(_target.btn_rename_variant(), &QPushButton::clicked, this,
            [this] { guarded(_services, "_rename_variant", [this] { _rename_variant(); }); });
    connect(_target.btn_delete_variant(), &QPushButton::clicked, this,
            [this] { guarded(_services, "_delete_variant", [this] { _delete_variant(); }); });
}

void ProductSelectors::_populate_product_selectors()
{
    _selectors_filled = true;
    // every selector refills and each tab enters product 0; the switch follows
    const QScopedValueRollback<bool> handing(_handing_over, true);
    _state.set_products(_state.products(), 0);
}

void ProductSelectors::_on_products_replaced()
{
    const RecordList &products = _state.products();
    fill_product_combo(*_target.active_asset_combo(), products);
    select_quietly(*_target.active_asset_combo(), _state.active_index());
    // nothing is stored while the tabs take the new list: the working state belongs
    // to no product of it
    _last_active_asset_idx = -1;
    if (!_selectors_filled || _handing_over || _state.active_index() < 0)
        return;
    // a removal: the new active product is entered with its own state
    _on_mask_designer_asset_changed(_state.active_index());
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
        log_line("[ASSET SWITCH]", "ABORTED: no project_assets or index=" + std::to_string(index));
        return;
    }
    if (_syncing_assets) {
        log_line("[ASSET SWITCH]", "Skipping sync (already syncing), index=" + std::to_string(index));
        return;
    }
    const RecordPtr rec = products[static_cast<size_t>(index)];
    const QString name = name_or(*rec, QStringLiteral("?"));
    select_quietly(*_target.active_asset_combo(), index);
    log_line("[ASSET SWITCH]", "Switching to index=" + std::to_string(index) + " ('" + u8(name) +
                                   "'), last_idx=" + std::to_string(_last_active_asset_idx));

    // The product left takes the working state before anything else is entered.
    const int last = _last_active_asset_idx;
    if (last >= 0 && last < static_cast<int>(products.size()) && last != index) {
        _store_working_state(last);
        log_line("[ASSET SWITCH]", "Saved " + std::to_string(_state.shader_groups().size()) +
                                       " groups to old asset '" +
                                       u8(name_or(*products[static_cast<size_t>(last)], QStringLiteral("?"))) +
                                       "' (idx=" + std::to_string(last) + ")");
    }
    _last_active_asset_idx = index;

    const auto roi = record_roi(*rec);
    const Json groups = record_shader_groups(*rec);
    log_line("[ASSET SWITCH]", "Loading " + std::to_string(groups.size()) + " groups for '" + u8(name) + "'");
    {
        // the tabs' selectors follow the state; none of them may start a switch
        const QScopedValueRollback<bool> syncing(_syncing_assets, true);
        _state.activate_product(index,
                                roi ? std::optional<NormRect>(
                                          NormRect{(*roi)[0], (*roi)[1], (*roi)[2], (*roi)[3]})
                                    : std::nullopt,
                                groups);
    }
    _workspace.reset_for_product_switch();
    _groups.on_group_selected();
    _services.set_status(QStringLiteral("Switched context to Product: ") + name);
    _refresh_product_thumbnail();
    _studio.prepare_studio();
}

void ProductSelectors::_refresh_product_thumbnail()
{
    _target.refresh_thumbnail();
}

void ProductSelectors::_duplicate_variant()
{
    const int index = _target.active_asset_combo()->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    _store_working_state(index);
    const Record &src = *products[static_cast<size_t>(index)];
    RecordPtr copy = make_variant_record(src);
    const auto name = _services.dialogs().text_input(_target.window(), QStringLiteral("Duplicate Variant"),
                                                     QStringLiteral("New Variant Name:"),
                                                     name_or(src, QStringLiteral("Asset")) +
                                                         QStringLiteral(" Copy"));
    if (!name || name->isEmpty())
        return;
    (*copy)["name"] = u8(*name);
    // every selector appends "🎯 <name>" without changing its current entry
    _state.add_product(copy);
    _target.active_asset_combo()->setCurrentIndex(_target.active_asset_combo()->count() - 1);
}

void ProductSelectors::_rename_variant()
{
    const int index = _target.active_asset_combo()->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    const Record &rec = *products[static_cast<size_t>(index)];
    const auto name = _services.dialogs().text_input(_target.window(), QStringLiteral("Rename Variant"),
                                                     QStringLiteral("Variant Name:"),
                                                     name_or(rec, QStringLiteral("Asset")));
    if (!name || name->isEmpty())
        return;
    _state.rename_product(index, *name);
}

void ProductSelectors::_delete_variant()
{
    const int index = _target.active_asset_combo()->currentIndex();
    const RecordList &products = _state.products();
    if (index < 0 || index >= static_cast<int>(products.size()))
        return;
    if (products.size() == 1) {
        _services.dialogs().message(_target.window(), Dialogs::Icon::Warning, QStringLiteral("Cannot Delete"),
                                    QStringLiteral("You must have at least one variant active."));
        return;
    }
    const RecordPtr doomed = products[static_cast<size_t>(index)];
    if (!_services.dialogs().question(_target.window(), QStringLiteral("Delete Variant"),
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
    _state.set_products(std::move(rest), 0);
}

} // namespace zentile
