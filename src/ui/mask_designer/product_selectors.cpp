#include "ui/mask_designer/product_selectors.h"

#include "core/project/project_state.h"
#include "ui/common/product_combo.h"
#include "ui/groups/target_pane.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace zentile {

ProductSelectors::ProductSelectors(ProjectState &state, Services &services, TargetPane &target,
                                   StagingWidget &staging, ShaderStudioWidget &studio,
                                   QObject *parent)
    : QObject(parent), _state(state), _services(services), _target(target), _staging(staging),
      _studio(studio)
{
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
    // The removed product's working state is dropped; product 0 becomes active
    // everywhere, with its own stored state, as after a load.
    _populate_product_selectors();
    _on_mask_designer_asset_changed(0);
}

void ProductSelectors::_on_mask_designer_asset_changed(int index)
{
    if (index < 0 || index >= static_cast<int>(_state.products().size()))
        return;
    select_quietly(*_target.active_asset_combo, index);
    _last_active_asset_idx = index;
    _state.set_active_index(index);
    _refresh_product_thumbnail();
}

void ProductSelectors::_refresh_product_thumbnail()
{
    if (_target.product_thumbnail)
        _target.product_thumbnail->update();
}

} // namespace zentile
