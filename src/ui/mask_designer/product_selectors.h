#pragma once
// The three product selectors in step: the mask designer's target selector drives
// the staging tab's and the studio's; after a load each of those drives its own tab
// and then the mask designer's.

#include <QObject>

namespace zentile {

class ProjectState;
class Services;
class ShaderStudioWidget;
class StagingWidget;
class TargetPane;

class ProductSelectors : public QObject
{
    Q_OBJECT
public:
    ProductSelectors(ProjectState &state, Services &services, TargetPane &target,
                     StagingWidget &staging, ShaderStudioWidget &studio,
                     QObject *parent = nullptr);

    // Refills the mask designer's selector from the product list and hands the list
    // to the staging tab and the studio, rewiring their selectors.
    void _populate_product_selectors();
    // After the product list was replaced: selectors and tabs follow.
    void _on_products_replaced();
    // The mask designer's product switch, also called by a finished load with 0.
    void _on_mask_designer_asset_changed(int index);
    void _refresh_product_thumbnail();

    int _last_active_asset_idx = -1;

private:
    ProjectState &_state;
    Services &_services;
    TargetPane &_target;
    StagingWidget &_staging;
    ShaderStudioWidget &_studio;
    // True once the selectors were filled from the product list by a load.
    bool _selectors_filled = false;
};

} // namespace zentile
