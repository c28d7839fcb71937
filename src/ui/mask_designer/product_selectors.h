#pragma once
// The product switch and the variant buttons. The state holds the one product list
// and active index; every selector is a view of them. The mask designer's selector,
// a choice in any other selector (the state's product_chosen) and the end of each
// load run the switch here: the working state (ROI, groups) is stored into the
// product left, then the state activates the new one with its own, and every tab
// follows the state's signals. Variants are duplicated, renamed and deleted here.

#include <QObject>

namespace zentile {

class DocumentLoader;
class ProjectState;
class Services;
class ShaderGroupsController;
class StudioPreparation;
class TargetPane;
class WorkspacePane;

class ProductSelectors : public QObject
{
    Q_OBJECT
public:
    ProductSelectors(ProjectState &state, Services &services, TargetPane &target, WorkspacePane &workspace,
                     ShaderGroupsController &groups, DocumentLoader &loader, StudioPreparation &studio,
                     QObject *parent = nullptr);

    // Refills the mask designer's selector from the product list and hands the list
    // to the tabs again (the end of a load), product 0 active.
    void _populate_product_selectors();
    // After the product list was replaced: a removal switches to the new active one.
    void _on_products_replaced();
    // The mask designer's product switch, also called by a finished load with 0.
    void _on_mask_designer_asset_changed(int index);
    // The thumbnail shows the active product's model.
    void _refresh_product_thumbnail();

    // The three variant buttons; each works on the selector's current product.
    void _duplicate_variant();
    void _rename_variant();
    void _delete_variant();

    // The product whose working state the window holds (-1: none).
    [[nodiscard]] int last_active_index() const { return _last_active_asset_idx; }

private:
    // Stores the working ROI and groups into product `index`.
    void _store_working_state(int index);

    ProjectState &_state;
    Services &_services;
    TargetPane &_target;
    WorkspacePane &_workspace;
    ShaderGroupsController &_groups;
    StudioPreparation &_studio;
    int _last_active_asset_idx = -1;
    bool _syncing_assets = false;
    // True once the selectors were filled from the product list by a load.
    bool _selectors_filled = false;
    // True while the end of a load hands the list over again.
    bool _handing_over = false;
};

} // namespace zentile
