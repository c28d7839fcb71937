#include "ui/groups/group_preview.h"

#include "core/export/extractor_export_document.h"
#include "core/masks/group_previews.h"
#include "core/project/project_state.h"
#include "core/raster/image_files.h"
#include "core/util/error.h"
#include "ui/canvas/roi_bar.h"
#include "ui/common/guarded.h"
#include "ui/common/off_thread.h"
#include "ui/common/pane_links.h"
#include "ui/common/services.h"
#include "ui/viewport/usd_viewer_widget.h"
#include "ui/groups/shader_groups_controller.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <exception>

namespace zentile {

namespace {

RenderHooks hooks_for(Services &services)
{
    RenderHooks hooks;
    hooks.status = [&services](const QString &s) { services.set_status(s); };
    hooks.progress = [&services](std::optional<int> p) { services.set_progress(p); };
    hooks.log_debug = [&services](const QString &s) { services.log_debug(s); };
    // Repaints and queued work only: a click meanwhile waits for the preview.
    hooks.pump_events = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    hooks.member_files_behind = true;
    return hooks;
}

} // namespace

GroupPreview::GroupPreview(ProjectState &state, Services &services, QTreeWidget *group_list,
                           StudioSettings *studio, GroupPreviewViews *views, StagingTarget *staging,
                           ShaderGroupsController *groups, RoiBar *roi_bar, QObject *parent)
    : QObject(parent), _state(state), _services(services), _group_list(group_list), _studio(studio),
      _views(views), _staging(staging)
{
    // group selections and edits show that group's combined mask
    if (groups)
        connect(groups, &ShaderGroupsController::update_group_preview, this, [this](QTreeWidgetItem *row) {
            guarded(_services, "update_group_preview", [this, row] { update_group_preview(row); });
        });
    if (roi_bar)
        connect(roi_bar, &RoiBar::group_preview_requested, this,
                [this] { guarded(_services, "update_group_preview", [this] { update_group_preview(); }); });
    // a loaded document's groups decide the mask-only button
    connect(&_state, &ProjectState::document_loaded, this,
            [this] { guarded(_services, "_update_generate_button", [this] { _update_generate_button(); }); });
}

void GroupPreview::_update_generate_button()
{
    bool any = false;
    if (_group_list)
        for (int i = 0; i < _group_list->topLevelItemCount() && !any; ++i)
            any = _group_list->topLevelItem(i)->childCount() > 0;
    if (_studio)
        _studio->set_generate_enabled(any);
}

void GroupPreview::update_group_preview(QTreeWidgetItem *row)
{
    _update_generate_button();
    if (!_group_list)
        return;
    QTreeWidgetItem *target = row;
    if (!target) {
        const auto selected = _group_list->selectedItems();
        target = selected.isEmpty() ? nullptr : selected.first();
    }
    if (!target)
        return;
    if (target->parent())
        target = target->parent();
    const int index = _group_list->indexOfTopLevelItem(target);
    if (index < 0)
        return;
    if (_busy) {
        // The running preview reads the state after its ROI step; only a request
        // made while members render needs its own run.
        if (_rendering)
            _pending = index;
        return;
    }
    std::optional<int> next = index;
    while (next) {
        const int i = *next;
        _pending.reset();
        QTreeWidgetItem *item = _group_list->topLevelItem(i);
        if (!item)
            break;
        _busy = true;
        try {
            _render(i, item->text(0));
        } catch (...) {
            _services.set_progress(std::nullopt);
            _services.set_status(QStringLiteral("Error: ") +
                                 QString::fromStdString(exception_text(std::current_exception())));
        }
        _busy = false;
        _rendering = false;
        next = _pending;
    }
}

void GroupPreview::_render(int group_index, const QString &row_label)
{
    const Json &groups = _state.shader_groups();
    if (!groups.is_array() || group_index >= int(groups.size()))
        return;
    const Json group = groups[std::size_t(group_index)];

    // The effective ROI: the global one, else the group's, which then becomes global.
    std::optional<NormRect> roi = _state.roi();
    if (!roi)
        roi = record_norm_rect(group, "roi_rect");
    if (_views)
        _views->show_canvas_roi(roi);
    if (roi && !_state.roi())
        _state.set_roi(roi);

    if (!_state.extractor() || !_state.colors())
        return;
    _rendering = true;
    // Rendered and written on a worker; the document is held for the render even if
    // a load replaces it meanwhile.
    const std::shared_ptr<AIExtractor> extractor = _state.extractor();
    const std::shared_ptr<ColorExtractor> colors = _state.colors();
    const CropSpec crop{roi, _state.multi_rois()};
    const QString file = combined_preview_file(_views ? _views->product_selector_text() : QString());
    const RenderHooks hooks = hooks_from_worker(hooks_for(_services));
    const CombinedPreview preview = run_off_gui_thread([&, extractor, colors] {
        ExtractorExportDocument doc(*extractor, *colors);
        CombinedPreview p = render_combined_preview(doc, group, row_label, crop, hooks);
        write_png_file(p.image, file);
        prepare_label_texture(file); // read ahead for the staging viewport's upload
        return p;
    });
    if (_views)
        _views->show_group_preview(preview.image);
    _last_file = file;
    if (_staging)
        _staging->upload_texture(file);
}

std::optional<QString> GroupPreview::generate_staging_texture(const Record &product,
                                                              const std::optional<QString> &group_name)
{
    return staging_texture_for(_state, _services, product, group_name);
}

std::optional<QString> staging_texture_for(const ProjectState &state, Services &services, const Record &product,
                                           const std::optional<QString> &group_name)
{
    if (!state.extractor() || !state.colors())
        return std::nullopt;
    RenderHooks gui;
    gui.log_debug = [&services](const QString &s) { services.log_debug(s); };
    gui.member_files_behind = true;
    const RenderHooks hooks = hooks_from_worker(gui);
    // What the texture reads of the record (not its mesh), and the document, held
    // for the render on the worker.
    Json slim = Json::object();
    if (product.is_object())
        for (const char *key : {"roi", "shader_groups", "projection_params"})
            if (const auto it = product.find(key); it != product.end())
                slim[key] = *it;
    const std::shared_ptr<AIExtractor> extractor = state.extractor();
    const std::shared_ptr<ColorExtractor> colors = state.colors();
    const std::optional<NormRect> roi = state.roi();
    const std::vector<NormRect> multi = state.multi_rois();
    return run_off_gui_thread([&, extractor, colors] {
        ExtractorExportDocument doc(*extractor, *colors);
        QString path = zentile::generate_staging_texture(doc, slim, group_name, roi, multi, hooks);
        prepare_label_texture(path);
        return path;
    });
}

} // namespace zentile
