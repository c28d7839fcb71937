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
    _loader = new DocumentLoader(*_state, *_services, *_mask_designer, this);
    _handoff = new TabHandoff(*_state, *_services, *_staging_tab, *_shader_studio,
                              *_mask_designer->target_pane()->group_list(), *_project_tab, this);
    _selectors = new ProductSelectors(*_state, *_services, *_mask_designer->target_pane(),
                                      *_mask_designer->workspace(), *_mask_designer->groups(), *_loader,
                                      *_handoff, this);

    _sessions = new SessionController(*_state, *_services, *_project_tab, *_loader, *_handoff, *_shader_studio,
                                      this);
    connect(_sessions, &SessionController::session_loaded, this,
            [this] { _main_tabs->setCurrentIndex(TAB_PROJECT); });
    connect(_sessions, &SessionController::title_changed, this, &QWidget::setWindowTitle);
    _build_recent_menu();

    connect(_state, &ProjectState::source_path_changed, _file_path_label, [this](const QString &path) {
        _file_path_label->setText(path.isEmpty() ? QStringLiteral("No file loaded") : path);
    });
    // (the product selectors switch to product 0 first)
    connect(_loader, &DocumentLoader::load_finished, this, [this](bool from_start) {
        if (from_start)
            _main_tabs->setCurrentIndex(TAB_MASK_DESIGNER);
    });

    // The project tab's requests.
    connect(_project_tab, &ProjectTab::load_requested, this,
            [this](const QString &pdf) { _guarded("load_pdf", [this, &pdf] { _loader->load_pdf(pdf); }); });
    connect(_project_tab, &ProjectTab::project_started, this,
            [this] { _loader->_just_started_project = true; });
    connect(_project_tab, &ProjectTab::resume_requested, this,
            [this] { _main_tabs->setCurrentIndex(TAB_MASK_DESIGNER); });
    connect(_project_tab, &ProjectTab::model_chosen, this,
            [this](const QString &obj, const QStringList &groups) {
                _guarded("model_chosen", [&] {
                    _staging_tab->load_custom_model(obj, groups);
                    _shader_studio->set_obj_path(obj, groups);
                });
            });

    // The other tabs.
    _btn_generate = _shader_studio->btn_generate_masks();
    _btn_generate->setEnabled(false);
    connect(_btn_generate, &QPushButton::clicked, this,
            [this] { _guarded("on_generate_clicked", [this] { on_generate_clicked(); }); });

    _group_preview = new GroupPreview(*_state, *_services, _mask_designer->target_pane()->group_list(),
                                      _shader_studio, _mask_designer, _staging_tab, this);
    _mask_only = new MaskOnlyGeneration(*_state, *_services, *_project_tab, *_shader_studio, *_staging_tab,
                                        *_group_preview, this);
    _wire_canvas_and_groups();
    _wire_studio();
}

void ZentileApp::_wire_studio()
{
    // The studio's export and DCC buttons.
    _export_host = std::make_unique<ShaderStudioExportHost>(*_shader_studio);
    _export_driver = new UniversalExportDriver(*_state, *_services, *_export_host, this);
    _dcc = std::make_unique<DccHandoff>(*_state, *_services, *_export_host);
    connect(_shader_studio, &ShaderStudioWidget::universal_export_requested, this,
            [this] { _guarded("_on_export_clicked", [this] { _export_driver->_on_export_clicked(); }); });
    connect(_shader_studio, &ShaderStudioWidget::send_dcc_requested, this, [this](const QString &key) {
        _guarded("_on_send_dcc", [this, &key] { _dcc->_on_send_dcc(key); });
    });
}

void ZentileApp::_wire_canvas_and_groups()
{
    ShaderGroupsController *groups = _mask_designer->groups();
    // group selections and edits show that group's combined mask
    connect(groups, &ShaderGroupsController::update_group_preview, this, [this](QTreeWidgetItem *row) {
        _guarded("update_group_preview", [this, row] { _group_preview->update_group_preview(row); });
    });
    connect(_mask_designer->workspace()->roi_bar(), &RoiBar::group_preview_requested, this,
            [this] { _guarded("update_group_preview", [this] { _group_preview->update_group_preview(); }); });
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
    add(QKeySequence(Qt::Key_Return), "add_selection_to_group", [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::Key_Enter), "add_selection_to_group", [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), "undo", [this] { _mask_designer->workspace()->undo(); });

    struct Nudge
    {
        Qt::Key key;
        double dx;
        double dy;
    };
    static const Nudge nudges[] = {{Qt::Key_Left, -1, 0},
                                   {Qt::Key_Right, 1, 0},
                                   {Qt::Key_Up, 0, -1},
                                   {Qt::Key_Down, 0, 1}};
    for (const Nudge &n : nudges) {
        add(QKeySequence(n.key), "nudge", [this, n] { _nudge_selected_shapes(n.dx * 0.002, n.dy * 0.002); });
        add(QKeySequence(Qt::SHIFT | n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.01, n.dy * 0.01); });
    }
}

void ZentileApp::_nudge_selected_shapes(double dx, double dy)
{
    _mask_designer->workspace()->nudge_selected_shapes(dx, dy);
}

} // namespace zentile
