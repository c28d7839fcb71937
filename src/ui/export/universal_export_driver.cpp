#include "ui/export/universal_export_driver.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/extractor_export_document.h"
#include "core/export/universal_export.h"
#include "core/project/project_state.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/zt_worker.h"
#include "ui/common/services.h"
#include "ui/export/studio_export_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QVariantMap>

namespace zentile {

StudioExportContext studio_export_context(StudioExportHost &host)
{
    StudioExportContext ctx;
    ctx.live_layers = host.live_layers();
    ctx.current_index = host.current_asset_index();
    ctx.live_mesh = host.live_mesh();
    ctx.studio_roi = host.studio_roi();
    ctx.base_texture_path = host.base_texture_path();
    ctx.studio_uv_mode = host.viewer_uv_mode();
    ctx.resolution = host.export_resolution();
    return ctx;
}

UniversalExportDriver::UniversalExportDriver(ProjectState &state, Services &services, StudioExportHost &host,
                                             QObject *parent)
    : QObject(parent), _state(state), _services(services), _host(host)
{}

UniversalExportDriver::~UniversalExportDriver()
{
    if (_worker)
        _worker->wait();
}

void UniversalExportDriver::_on_export_clicked()
{
    if (_running || _preparing)
        return;
    try {
        if (!_state.extractor()) {
            _host.set_studio_status(QStringLiteral("⚠️ Chargez un fichier d'abord."));
            return;
        }
        if (_host.live_layers().empty()) {
            _host.set_studio_status(QStringLiteral("⚠️ Créez des groupes dans le Mask Designer d'abord."));
            return;
        }
        _preparing = true;
        _host.set_export_enabled(false);
        _host.set_export_progress(5);
        _host.set_studio_status(QStringLiteral("Export en cours (Universal)…"));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

        bool started = false;
        try {
            started = _do_export();
        } catch (const std::exception &e) {
            const QString what = QString::fromUtf8(e.what());
            _host.set_studio_status(QStringLiteral("❌ Erreur : ") + what);
            log_line("[ShaderStudio]", "Export error: " + u8(what));
        }
        _preparing = false;
        if (!started) {
            _host.set_export_progress(std::nullopt);
            _host.set_export_enabled(true);
        }
    } catch (...) {
        _preparing = false;
        _host.set_export_progress(std::nullopt);
        _host.set_export_enabled(true);
        log_line("[ShaderStudio]", "Export error: unknown failure");
    }
}

bool UniversalExportDriver::_do_export()
{
    const QString output_dir = universal_output_dir(_host.project_folder(), _state.loaded_path());
    if (output_dir.isEmpty())
        throw Error("no project folder and no source document");
    if (!QDir().mkpath(output_dir))
        throw Error("cannot create the folder " + u8(output_dir));

    const RecordList products = _state.products();
    if (products.empty()) {
        _host.set_studio_status(QStringLiteral("No active project."));
        return false;
    }

    StudioExportContext ctx = studio_export_context(_host);
    if (ctx.current_index >= 0 && ctx.current_index < static_cast<int>(products.size()) &&
        products[static_cast<size_t>(ctx.current_index)])
        (*products[static_cast<size_t>(ctx.current_index)])["shader_materials"] = materials_with_triples(
            ctx.live_layers);

    const QString batch_dir = QDir(output_dir).filePath(universal_batch_name(_clock()));
    if (!QDir().mkpath(batch_dir))
        throw Error("cannot create the folder " + u8(batch_dir));
    std::vector<ProductExport> jobs = build_product_exports(products, ctx, batch_dir);
    for (const ProductExport &job : jobs)
        if (!QDir().mkpath(job.options.scene_dir_override))
            throw Error("cannot create the folder " + u8(job.options.scene_dir_override));

    _host.set_export_progress(0);
    _host.set_export_enabled(false);
    _host.set_studio_status(QStringLiteral("Export in progress..."));

    // The worker keeps its own references: a later load replaces the state's.
    std::shared_ptr<AIExtractor> extractor = _state.extractor();
    std::shared_ptr<ColorExtractor> colors = _state.colors();
    if (!extractor || !colors)
        throw Error("no document loaded");
    std::vector<NormRect> multi_rois = _state.multi_rois();
    auto target = [extractor, colors, jobs = std::move(jobs), batch_dir, multi_rois = std::move(multi_rois)](
                      const ProgressCallback &progress_cb) mutable -> QVariant {
        ExtractorExportDocument document(*extractor, *colors);
        const BatchRunResult r = run_export_batch(document, std::move(jobs), batch_dir, multi_rois,
                                                  progress_cb);
        QVariantMap out;
        out.insert(QStringLiteral("batch_dir"), r.batch_dir);
        out.insert(QStringLiteral("batch_error"), r.batch_error);
        return out;
    };

    if (_worker)
        _worker->wait();
    _worker = std::make_unique<ZTWorker>(std::move(target));
    connect(_worker.get(), &ZTWorker::progress, this, &UniversalExportDriver::_on_export_progress);
    connect(_worker.get(), &ZTWorker::finished, this,
            [this, batch_dir](const QVariant &result) { _on_export_done(result, batch_dir); });
    connect(_worker.get(), &ZTWorker::error, this, &UniversalExportDriver::_on_export_error);
    _batch_dir = batch_dir;
    _running = true;
    _worker->start();
    return true;
}

void UniversalExportDriver::_on_export_progress(const QString &message, int percent)
{
    _host.set_studio_status(message);
    if (percent >= 0)
        _host.set_export_progress(percent);
}

void UniversalExportDriver::_on_export_done(const QVariant &result, const QString &batch_dir)
{
    _running = false;
    const QString batch_error = result.toMap().value(QStringLiteral("batch_error")).toString();
    _host.set_export_progress(100);
    _host.set_export_enabled(true);
    if (batch_error.isEmpty())
        _host.set_studio_status(QStringLiteral("Export done -> ") + batch_dir);
    else
        _host.set_studio_status(QStringLiteral("⚠️ Export written to ") + batch_dir +
                                QStringLiteral(", but Zentile_Batch.json could not be written: ") +
                                batch_error);
    if (!_services.open_folder(batch_dir))
        log_line("[ShaderStudio]", "Could not open the folder " + u8(batch_dir));
    emit export_finished(batch_dir, batch_error.isEmpty());
}

void UniversalExportDriver::_on_export_error(const QString &message)
{
    _running = false;
    _host.set_export_progress(0);
    _host.set_export_enabled(true);
    _host.set_studio_status(QStringLiteral("Export error: ") + message);
    emit export_finished(_batch_dir, false);
}

} // namespace zentile
