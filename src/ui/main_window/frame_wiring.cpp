// The frame's wiring: the project tab's requests, the document loader and the
// product selectors, the other tabs, and the window-wide shortcuts.

#include "ui/main_window/zentile_app.h"

#include "core/project/project_state.h"
#include "ui/canvas/interactive_label.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/elements/source_pane.h"
#include "ui/groups/construction_pane.h"
#include "ui/canvas/roi_bar.h"
#include "ui/groups/group_preview.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/mask_shapes/shape_toolbar.h"
#include "ui/groups/mask_only_generation.h"
#include "ui/groups/product_thumbnail_widget.h"
#include "ui/groups/target_pane.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/return_key_guard.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/mask_designer/product_selectors.h"
#include "ui/mask_designer/tab_handoff.h"
#include "ui/export/dcc_handoff.h"
#include "ui/export/universal_export_driver.h"
#include "ui/studio/shader_studio_export_host.h"
#include "ui/project/project_tab.h"
#include "ui/project/session_controller.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>

namespace zentile {

void ZentileApp::_wire_tabs()
{
    loader = new DocumentLoader(*_state, *_services, *mask_designer, this);
    selectors = new ProductSelectors(*_state, *_services, *mask_designer->target_pane,
                                     *staging_tab, *shader_studio, this);
    selectors->show_groups = [this] {
        mask_designer->groups->rebuild_from_records(_state->shader_groups());
    };
    selectors->refresh_group_preview = [this] { mask_designer->groups->on_group_selected(); };
    connect(loader, &DocumentLoader::element_tree_stale, this, [this] {
        _guarded("populate_element_tree",
                 [this] { mask_designer->source_pane->populate_element_tree(); });
    });

    sessions = new SessionController(*_state, *_services, *this, *project_tab,
                                     *mask_designer->target_pane->active_asset_combo,
                                     *staging_tab, *loader, this);
    connect(sessions, &SessionController::session_loaded, this,
            [this] { main_tabs->setCurrentIndex(TAB_PROJECT); });
    sessions->give_studio_products = [this](const RecordList &products) {
        shader_studio->set_project_assets(products);
    };
    _build_recent_menu();

    connect(_state, &ProjectState::source_path_changed, file_path_label,
            [this](const QString &path) {
                file_path_label->setText(path.isEmpty() ? QStringLiteral("No file loaded") : path);
            });
    connect(_state, &ProjectState::products_replaced, this, [this] {
        _guarded("_on_products_replaced", [this] { selectors->_on_products_replaced(); });
    });
    connect(_state, &ProjectState::document_loaded, this,
            [this] { _guarded("_update_generate_button", [this] { _update_generate_button(); }); });
    // every group edit and selection may give the first group entries or take the last away
    connect(mask_designer->groups, &ShaderGroupsController::update_group_preview, this,
            [this] { _guarded("_update_generate_button", [this] { _update_generate_button(); }); });
    connect(loader, &DocumentLoader::load_finished, this, [this](bool from_start) {
        _guarded("load_finished", [this, from_start] {
            if (!_state->products().empty()) {
                selectors->_populate_product_selectors();
                selectors->_on_mask_designer_asset_changed(0);
            }
            if (from_start)
                main_tabs->setCurrentIndex(TAB_MASK_DESIGNER);
        });
    });

    // The project tab's requests.
    connect(project_tab, &ProjectTab::load_requested, this, [this](const QString &pdf) {
        _guarded("load_pdf", [this, &pdf] { loader->load_pdf(pdf); });
    });
    connect(project_tab, &ProjectTab::project_started, this,
            [this] { loader->_just_started_project = true; });
    connect(project_tab, &ProjectTab::resume_requested, this,
            [this] { main_tabs->setCurrentIndex(TAB_MASK_DESIGNER); });
    connect(project_tab, &ProjectTab::model_chosen, this,
            [this](const QString &obj, const QStringList &groups) {
                _guarded("model_chosen", [&] {
                    staging_tab->load_custom_model(obj, groups);
                    shader_studio->set_obj_path(obj, groups);
                });
            });
    connect(project_tab, &ProjectTab::product_groups_changed, this,
            [this](const QString &id, const QString &obj, const QStringList &groups) {
                _guarded("product_groups_changed", [&] {
                    const RecordList &products = _state->products();
                    auto is_current = [&](int index) {
                        return index >= 0 && index < static_cast<int>(products.size()) &&
                               (*products[static_cast<std::size_t>(index)]).value("id", "") ==
                                   id.toStdString();
                    };
                    if (is_current(staging_tab->current_asset_index()))
                        staging_tab->load_custom_model(obj, groups);
                    if (is_current(shader_studio->current_asset_index()))
                        shader_studio->set_obj_path(obj, groups);
                    selectors->_refresh_product_thumbnail();
                });
            });

    // The other tabs.
    connect(staging_tab, &StagingWidget::projection_changed, staging_tab->viewer,
            &USDViewerWidget::apply_projection);
    btn_generate = shader_studio->btn_generate_masks;
    btn_generate->setEnabled(false);
    connect(btn_generate, &QPushButton::clicked, this,
            [this] { _guarded("on_generate_clicked", [this] { on_generate_clicked(); }); });

    group_preview = new GroupPreview(*_state, *_services, mask_designer->target_pane->group_list, this);
    ConstructionPane *view = mask_designer->construction;
    group_preview->show_image = [view](const QImage &img) { view->show_preview(img); };
    QComboBox *selector = mask_designer->target_pane->active_asset_combo;
    group_preview->selector_text = [selector] { return selector->currentText(); };
    group_preview->set_generate_enabled = [this](bool on) { btn_generate->setEnabled(on); };
    selectors->refresh_thumbnail = [this] {
        refresh_product_thumbnail(mask_designer->target_pane->product_thumbnail_view, _state->active_product());
    };
    mask_only = new MaskOnlyGeneration(*_state, *_services, this);
    mask_only->project_folder = [this] { return project_tab->project_folder(); };
    mask_only->set_button_enabled = [this](bool on) { btn_generate->setEnabled(on); };
    mask_only->refresh_button = [this] { _update_generate_button(); };
    mask_only->staging_projection_type = [this] {
        return staging_tab->combo_proj_type->currentText();
    };
    _wire_canvas_and_groups();
    _wire_studio();
}

void ZentileApp::_wire_studio()
{
    handoff = new TabHandoff(*_state, *_services, *staging_tab, *shader_studio,
                             *mask_designer->target_pane->group_list, this);
    handoff->project_folder = [this] {
        const QString folder = project_tab->project_folder();
        return QFileInfo(folder).fileName().isEmpty()
                   ? QDir(project_tab->_proj_base_dir).filePath(QStringLiteral("Untitled_Project"))
                   : folder;
    };
    handoff->visited_mask_designer = [this] { return _visited_mask_designer; };
    selectors->prepare_studio = [this] { handoff->_load_shader_studio_deferred(); };

    sessions->force_studio_reload = [this] { handoff->force_reload(); };
    sessions->studio_resolution = [this] { return shader_studio->_res_val; };
    sessions->select_studio_resolution = [this](int res) {
        const int i = shader_studio->res_combo->findText(QString::number(res));
        if (i >= 0)
            shader_studio->res_combo->setCurrentIndex(i);
    };
    sessions->show_group_tree = [this](const Json &groups) {
        mask_designer->groups->rebuild_from_records(groups);
    };
    mask_only->studio_resolution = [this] { return shader_studio->_res_val; };

    // The studio's export and DCC buttons.
    _export_host = std::make_unique<ShaderStudioExportHost>(*shader_studio);
    export_driver = new UniversalExportDriver(*_state, *_services, *_export_host, this);
    dcc = std::make_unique<DccHandoff>(*_state, *_services, *_export_host);
    connect(shader_studio, &ShaderStudioWidget::universal_export_requested, this, [this] {
        _guarded("_on_export_clicked", [this] { export_driver->_on_export_clicked(); });
    });
    connect(shader_studio, &ShaderStudioWidget::send_dcc_requested, this,
            [this](const QString &key) {
                _guarded("_on_send_dcc", [this, &key] { dcc->_on_send_dcc(key); });
            });
}

void ZentileApp::_wire_canvas_and_groups()
{
    InteractiveLabel *canvas = mask_designer->workspace->preview_label;
    ShaderGroupsController *groups = mask_designer->groups;
    // group selections and edits show that group's combined mask
    connect(groups, &ShaderGroupsController::update_group_preview, this,
            [this](QTreeWidgetItem *row) {
                _guarded("update_group_preview",
                         [this, row] { group_preview->update_group_preview(row); });
            });
    connect(mask_designer->workspace->roi_bar, &RoiBar::group_preview_requested, this, [this] {
        _guarded("update_group_preview", [this] { group_preview->update_group_preview(); });
    });
    mask_designer->workspace->roi_bar->selected_group_index = [this] {
        QTreeWidget *tree = mask_designer->target_pane->group_list;
        const QList<QTreeWidgetItem *> rows = tree->selectedItems();
        if (rows.isEmpty())
            return -1;
        return tree->indexOfTopLevelItem(ShaderGroupsController::group_row(rows.front()));
    };
    group_preview->set_canvas_roi = [canvas](const std::optional<NormRect> &roi) {
        canvas->set_roi_rect(roi ? std::optional<QRectF>(QRectF(roi->x, roi->y, roi->w, roi->h))
                                 : std::nullopt);
    };
    group_preview->upload_texture = [this](const QString &path) {
        staging_tab->viewer->update_texture(path);
    };
    staging_tab->generate_staging_texture = [this](const Record &product,
                                                   const std::optional<QString> &layer) {
        return group_preview->generate_staging_texture(product, layer).value_or(QString());
    };

    // A product switch leaves ROI mode, deselects the shapes, ends a polygon, takes
    // the select tool and drops the undo history of the product left.
    selectors->reset_canvas = [this, canvas] {
        canvas->set_roi_mode(false);
        mask_designer->workspace->btn_roi_mode->setChecked(false);
        for (const auto &shape : canvas->shapes)
            shape->selected = false;
        canvas->end_polygon_drawing();
        canvas->set_shape_tool(QStringLiteral("select"));
        mask_designer->workspace->shape_toolbar->btn_select->setChecked(true);
        canvas->clear_undo();
        canvas->update();
    };
}

void ZentileApp::_build_shortcuts()
{
    auto add = [this](QKeySequence keys, const char *where, std::function<void()> body) {
        auto *sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this,
                [this, where, body = std::move(body)] { _guarded(where, body); });
    };
    // Return stays with text fields, spin boxes, combo boxes, pop-ups and dialogs
    new ReturnKeyGuard(this);
    add(QKeySequence(Qt::Key_Return), "add_selection_to_group",
        [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::Key_Enter), "add_selection_to_group",
        [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), "undo",
        [this] { mask_designer->workspace->preview_label->undo(); });

    struct Nudge
    {
        Qt::Key key;
        double dx;
        double dy;
    };
    static const Nudge nudges[] = {
        {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
    for (const Nudge &n : nudges) {
        add(QKeySequence(n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.002, n.dy * 0.002); });
        add(QKeySequence(Qt::SHIFT | n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.01, n.dy * 0.01); });
    }
}

void ZentileApp::_nudge_selected_shapes(double dx, double dy)
{
    InteractiveLabel *canvas = mask_designer->workspace->preview_label;
    bool any = false;
    for (const auto &shape : canvas->shapes)
        any = any || shape->selected;
    if (!any)
        return;
    canvas->push_undo();
    for (const auto &shape : canvas->shapes)
        if (shape->selected)
            shape->move(dx, dy);
    emit canvas->shapes_changed();
    canvas->update();
}

void ZentileApp::_update_generate_button()
{
    group_preview->_update_generate_button();
}

} // namespace zentile
