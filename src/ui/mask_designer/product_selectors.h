#pragma once
// The product selectors in step and the product switch: the mask designer's target
// selector drives the staging tab's and the studio's; after a load each of those
// drives its own tab and then the mask designer's. Switching stores the working
// state (ROI, groups) into the product left and loads the new one's; variants are
// duplicated, renamed and deleted here.

#include <QObject>

#include <functional>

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
    // The thumbnail shows the active product's model.
    void _refresh_product_thumbnail();

    // The three variant buttons; each works on the selector's current product.
    void _duplicate_variant();
    void _rename_variant();
    void _delete_variant();

    // Hooks into the panes a switch reaches (set by the frame).
    std::function<void()> reset_canvas;              // ROI shown, tool select, undo cleared
    std::function<void()> show_groups;               // the group tree from the state
    std::function<void()> refresh_group_preview;     // combined preview of the selected group
    std::function<void()> refresh_thumbnail;         // the product thumbnail
    std::function<void()> prepare_studio;            // the studio preparation

    int _last_active_asset_idx = -1;
    bool _syncing_assets = false;

private:
    // Stores the working ROI and groups into product `index`.
    void _store_working_state(int index);
    // Sets entry `index` of the three selectors to text, their signals blocked.
    void _set_entry_text(int index, const QString &text);

    ProjectState &_state;
    Services &_services;
    TargetPane &_target;
    StagingWidget &_staging;
    ShaderStudioWidget &_studio;
    // True once the selectors were filled from the product list by a load.
    bool _selectors_filled = false;
};

} // namespace zentile
