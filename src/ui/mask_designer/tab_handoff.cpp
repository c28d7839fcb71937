#include "ui/mask_designer/tab_handoff.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/raster/image_files.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/common/guarded.h"
#include "ui/common/pane_links.h"
#include "ui/common/product_combo.h"
#include "ui/common/services.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/studio/studio_view.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

namespace zentile {

namespace {

constexpr int kStagingFirstDelayMs = 80;
constexpr int kStagingRetryMs = 50;
constexpr int kStagingAttempts = 20;
constexpr int kStudioDelayMs = 50;
constexpr int kSkipRepaintMs = 100;
constexpr int kRefreshPreviewMs = 150;
constexpr int kViewerRepaintMs = 300;

void pump()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

TabHandoff::TabHandoff(ProjectState &state, Services &services, StagingWidget &staging,
                       ShaderStudioWidget &studio, QTreeWidget &group_tree, const ProjectFolders &folders,
                       const DocumentLoader &loader, FrameLink &frame, QObject *parent)
    : QObject(parent), _state(state), _services(services), _staging(staging), _studio(studio),
      _group_tree(group_tree), _folders(folders), _loader(loader)
{
    connect(&frame.tab_widget(), &QTabWidget::currentChanged, this, [this](int i) {
        guarded(_services, "_on_main_tab_changed", [this, i] { _on_main_tab_changed(i); });
    });
}

void TabHandoff::_on_main_tab_changed(int index)
{
    if (index == TAB_MASK_DESIGNER)
        mask_designer_visited();
    if (!_loader.load_worker())
        _services.set_progress(std::nullopt);
    if (index == TAB_STAGING)
        enter_staging();
    else if (index == TAB_STUDIO)
        enter_studio();
}

QString TabHandoff::project_folder() const
{
    const QString folder = _folders.project_folder();
    return QFileInfo(folder).fileName().isEmpty()
               ? QDir(_folders.storage_folder()).filePath(QStringLiteral("Untitled_Project"))
               : folder;
}

void TabHandoff::force_reload()
{
    _shader_studio_force_reload = true;
    _last_shader_tab_hash.clear();
}

void TabHandoff::enter_staging()
{
    QTimer::singleShot(kStagingFirstDelayMs, this,
                       [this] { guarded(_services, "_staging_repaint", [this] { _staging_repaint(0); }); });
}

void TabHandoff::_staging_repaint(int attempt)
{
    if (!_staging.viewer()->isValid()) {
        if (attempt < kStagingAttempts)
            QTimer::singleShot(kStagingRetryMs, this, [this, attempt] {
                guarded(_services, "_staging_repaint", [this, attempt] { _staging_repaint(attempt + 1); });
            });
        return;
    }
    const int index = _staging.active_asset_combo()->currentIndex();
    if (index >= 0)
        _staging.on_asset_selected(index);
}

TabHandoff::~TabHandoff()
{
    for (; _wait_cursors > 0; --_wait_cursors)
        QApplication::restoreOverrideCursor();
}

void TabHandoff::enter_studio()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++_wait_cursors;
    _services.set_status(QStringLiteral("Preparing Shader Studio previews..."));
    _services.set_progress(Services::kBusy);
    pump();
    QTimer::singleShot(kStudioDelayMs, this, [this] {
        guarded(_services, "_load_shader_studio_deferred", [this] { _load_shader_studio_deferred(); });
    });
}

void TabHandoff::_load_shader_studio_deferred()
{
    if (_preparing)
        return;
    const QScopedValueRollback<bool> busy(_preparing, true);
    // Whatever happens: the bar back to 0..100 and hidden, the cursor restored, "Ready".
    struct End
    {
        TabHandoff *h;
        ~End()
        {
            h->_services.set_progress(0);
            h->_services.set_progress(std::nullopt);
            while (h->_wait_cursors > 0) {
                --h->_wait_cursors;
                QApplication::restoreOverrideCursor();
            }
            h->_services.set_status(QStringLiteral("Ready"));
        }
    } end{this};

    // 1.-2. The active product takes the working ROI and groups.
    const int idx = _state.active_index();
    const RecordList &products = _state.products();
    const bool valid = idx >= 0 && idx < static_cast<int>(products.size());
    if (valid) {
        Record &rec = *products[static_cast<size_t>(idx)];
        const std::optional<NormRect> &roi = _state.roi();
        rec["roi"] = roi ? Json::array({roi->x, roi->y, roi->w, roi->h}) : Json(nullptr);
        log_line("[Debug]",
                 "_load_shader_studio_deferred: active idx=" + std::to_string(idx) +
                     ", group_list count=" + std::to_string(_group_tree.topLevelItemCount()) +
                     ", existing groups in asset=" + std::to_string(record_shader_groups(rec).size()));
        if (_group_tree.topLevelItemCount() > 0)
            rec["shader_groups"] = _state.shader_groups();
        else if (!_visited_mask_designer)
            log_line("[Debug]", "group_list is empty but we haven't visited Mask Designer, "
                                "preserving existing groups.");
        else
            rec["shader_groups"] = Json::array();
    }
    // 3. (without products the combo keeps showing "No Products Found")
    if (valid)
        select_quietly(*_studio.active_asset_combo(), idx);
    // 4.
    Json groups = Json::array();
    // The previews are widened for a cylindrical product: a change of it prepares again.
    bool widened = false;
    if (valid) {
        const Record &rec = *products[static_cast<size_t>(idx)];
        groups = record_shader_groups(rec);
        widened = is_cylindrical(record_projection_type(rec));
        _studio.set_obj_path(record_text(rec, "obj_path"), record_text_list(rec, "selected_groups"));
    }
    // 5.
    _services.set_status(QStringLiteral("Syncing 3D mesh..."));
    pump();
    _studio.set_mesh_from_viewer(_staging.viewer());

    // 6. Skip test.
    const std::optional<NormRect> &roi = _state.roi();
    Json boxes = Json::array();
    for (const NormRect &r : _state.multi_rois())
        boxes.push_back(Json::array({r.x, r.y, r.w, r.h}));
    Json key = Json::array(
        {idx, roi ? Json::array({roi->x, roi->y, roi->w, roi->h}) : Json(nullptr), groups, boxes, widened});
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(key.dump()),
                                                       QCryptographicHash::Md5);
    const ColorExtractor *analysis = _state.colors().get();
    if (_shader_studio_force_reload) {
        _shader_studio_force_reload = false;
    } else if (digest == _last_shader_tab_hash && analysis == _last_analysis) {
        QTimer::singleShot(kSkipRepaintMs, &_studio, [this] { _studio.viewer()->request_repaint(); });
        return;
    }
    _last_shader_tab_hash = digest;
    _last_analysis = analysis;

    // 7.
    if (!_state.colors() || !_state.extractor())
        return;
    ++_full_preparations;
    // 8.
    const QString folder = project_folder();
    _studio.set_context(_studio.resolution() > 0 ? _studio.resolution() : 1024, folder);
    // 9. The base texture: the load's base preview, or its multi-ROI square crop.
    _services.set_status(QStringLiteral("Generating base texture..."));
    pump();
    const QString base = private_temp_subdir(QStringLiteral("Zentile_Preview")) +
                         QStringLiteral("/base_preview.png");
    QString handed = base;
    if (!_state.multi_rois().empty() && QFileInfo::exists(base)) {
        const QImage img(base);
        if (!img.isNull() && multi_roi_square(_state.multi_rois(), img.size()).int_side() > 0) {
            const QImage square = square_crop(img.convertToFormat(QImage::Format_RGBA8888), _state.multi_rois(),
                                              RasterFill::opaque_black());
            const QString cropped = QFileInfo(base).path() + QStringLiteral("/base_preview_shader_cropped.png");
            write_png_file(square, cropped);
            handed = cropped;
        }
    }
    _studio.set_base_path(handed);
    // 10.
    _services.set_status(QStringLiteral("Generating shader masks..."));
    pump();
    _studio.set_groups(groups, {});
    // 11.
    QTimer::singleShot(kRefreshPreviewMs, &_studio, [this] {
        guarded(_services, "_refresh_preview", [this] { _studio._refresh_preview(); });
    });
    QTimer::singleShot(kViewerRepaintMs, &_studio, [this] { _studio.viewer()->request_repaint(); });
}

} // namespace zentile
