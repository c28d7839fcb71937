#include "ui/groups/mask_only_generation.h"

#include "core/export/extractor_export_document.h"
#include "core/masks/mask_only_textures.h"
#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/guarded.h"
#include "ui/common/pane_links.h"
#include "ui/common/services.h"
#include "ui/groups/group_preview.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>

#include <array>
#include <exception>

namespace zentile {

namespace {

std::optional<std::array<double, 4>> as_array(const std::optional<NormRect> &r)
{
    if (!r)
        return std::nullopt;
    return std::array<double, 4>{r->x, r->y, r->w, r->h};
}

std::optional<NormRect> as_rect(const std::optional<std::array<double, 4>> &a)
{
    if (!a)
        return std::nullopt;
    return NormRect{(*a)[0], (*a)[1], (*a)[2], (*a)[3]};
}

} // namespace

MaskOnlyGeneration::MaskOnlyGeneration(ProjectState &state, Services &services, const ProjectFolders &folders,
                                       StudioSettings &studio, const StagingTarget &staging,
                                       GroupPreview &preview, QAbstractButton *button, QObject *parent)
    : QObject(parent), _state(state), _services(services), _folders(folders), _studio(studio),
      _staging(staging), _preview(preview)
{
    if (!button)
        return;
    button->setEnabled(false);
    connect(button, &QAbstractButton::clicked, this,
            [this] { guarded(_services, "on_generate_clicked", [this] { on_generate_clicked(); }); });
}

void MaskOnlyGeneration::on_generate_clicked()
{
    if (_running)
        return;
    _running = true;
    _studio.set_generate_enabled(false);
    try {
        _run();
    } catch (...) {
        // _run reports its own failures; nothing may leave the slot.
    }
    _running = false;
    _preview._update_generate_button();
}

void MaskOnlyGeneration::_run()
{
    // 1.
    if (!_state.extractor() || !_state.colors()) {
        _services.set_status(QStringLiteral("Error: No file loaded."));
        return;
    }
    // 2.
    const QString base = _folders.project_folder();
    const QString textures = QDir(base).filePath(QStringLiteral("Textures"));
    if (base.isEmpty() || !QDir().mkpath(textures)) {
        log_line("", "Failed to create the folder " + u8(textures));
        return;
    }
    _services.set_progress(0);

    RenderHooks hooks;
    hooks.status = [this](const QString &s) { _services.set_status(s); };
    hooks.progress = [this](std::optional<int> p) { _services.set_progress(p); };
    hooks.log_debug = [this](const QString &s) { _services.log_debug(s); };
    hooks.pump_events = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    hooks.member_files_behind = true;

    try {
        // 3. The active product takes the working ROI and groups.
        const RecordList &products = _state.products();
        const int active = _state.active_index();
        if (!products.empty() && active >= 0 && active < int(products.size()) && products[std::size_t(active)])
            store_edit_state(*products[std::size_t(active)], as_array(_state.roi()), _state.shader_groups());

        // 4.-5.
        MaskOnlyJob job;
        job.textures_dir = textures;
        job.res = _studio.resolution() > 0 ? _studio.resolution() : 1024;
        job.multi_rois = _state.multi_rois();
        const QString staging_type = _staging.projection_type();
        for (const RecordPtr &p : products) {
            if (!p)
                continue;
            MaskOnlyProduct product;
            product.name = record_text(*p, "name");
            product.roi = as_rect(record_roi(*p));
            product.shader_groups = record_shader_groups(*p);
            product.cylindrical = mask_only_cylindrical(*p, staging_type);
            job.products.push_back(std::move(product));
        }
        if (products.empty()) {
            MaskOnlyProduct nameless;
            nameless.roi = _state.roi();
            nameless.shader_groups = _state.shader_groups();
            nameless.cylindrical = mask_only_cylindrical(Json::object(), staging_type);
            job.products.push_back(std::move(nameless));
        }

        // 6.-7.
        ExtractorExportDocument doc(*_state.extractor(), *_state.colors());
        write_mask_only_textures(doc, job, hooks);
        _services.set_status(QStringLiteral("Done! Files exported to: ") + textures);
        _services.set_progress(std::nullopt);
    } catch (...) {
        QString what = QStringLiteral("unknown error");
        QString kind = QStringLiteral("unknown exception");
        try {
            throw;
        } catch (const std::exception &e) {
            what = QString::fromUtf8(e.what());
            kind = QString::fromStdString(exception_type_name(e));
        } catch (...) {
        }
        _services.log_debug(QStringLiteral("Failed to export: ") + what + QStringLiteral("\n") + kind +
                            QStringLiteral(" in on_generate_clicked"));
        _services.set_status(QStringLiteral("Export encountered an error. Check logs."));
        _services.set_progress(std::nullopt);
    }
    // 8.
    _services.open_folder(textures);
}

} // namespace zentile
