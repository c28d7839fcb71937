#include "core/export/universal_export.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace zentile {

QString universal_output_dir(const QString &project_folder, const QString &source_document)
{
    if (!project_folder.isEmpty())
        return QDir(project_folder).filePath(QStringLiteral("USD"));
    if (!source_document.isEmpty())
        return QDir(QFileInfo(source_document).absolutePath()).filePath(QStringLiteral("Zentile_Output/USD"));
    return {};
}

QString universal_batch_name(const QDateTime &local_time)
{
    return QStringLiteral("Universal_") + local_time.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

Json batch_manifest(const QStringList &folders, const QDateTime &written)
{
    Json batch = Json::object();
    batch["zentile_batch"] = true;
    batch["version"] = "1.0";
    batch["export_date"] = u8(written.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    batch["asset_count"] = folders.size();
    Json assets = Json::array();
    for (const QString &f : folders) {
        const std::string name = u8(f);
        assets.push_back(Json{{"name", name},
                              {"recipe_path", "./" + name + "/Label_Recipe.json"},
                              {"obj_path", "./" + name + "/source.obj"}});
    }
    batch["assets"] = std::move(assets);
    return batch;
}

namespace {

std::filesystem::path fs_path(const QString &p)
{
    return std::filesystem::path(u8(p));
}

void remove_folder(const QString &path)
{
    std::error_code ec;
    std::filesystem::remove_all(fs_path(path), ec);
    if (ec)
        log_line("[ZT EXPORT]", "cannot remove " + u8(path) + ": " + ec.message());
}

} // namespace

ProductFolderSwap::ProductFolderSwap(const QString &folder) : _final(QDir::cleanPath(folder))
{
    // fixed names, so that a product name as long as a folder name may be still fits
    const QString parent = QFileInfo(_final).absolutePath();
    _staging = parent + QStringLiteral("/.zentile_writing");
    _replaced = parent + QStringLiteral("/.zentile_replaced");
    // left by a run that was killed
    remove_folder(_staging);
    remove_folder(_replaced);
    if (!QDir().mkpath(_staging))
        throw Error("cannot create the folder " + u8(_staging));
}

ProductFolderSwap::~ProductFolderSwap()
{
    if (!_committed)
        remove_folder(_staging);
}

void ProductFolderSwap::commit()
{
    std::error_code ec;
    const bool had_old = std::filesystem::exists(fs_path(_final), ec);
    if (had_old && !std::filesystem::is_directory(fs_path(_final), ec))
        throw Error("cannot replace " + u8(_final) + ": it is not a folder");
    if (had_old) {
        std::filesystem::rename(fs_path(_final), fs_path(_replaced), ec);
        if (ec)
            throw Error("cannot replace the folder " + u8(_final) + ": " + ec.message());
    }
    std::filesystem::rename(fs_path(_staging), fs_path(_final), ec);
    if (ec) {
        const std::string why = ec.message();
        if (had_old) {
            std::error_code back;
            std::filesystem::rename(fs_path(_replaced), fs_path(_final), back);
        }
        throw Error("cannot replace the folder " + u8(_final) + ": " + why);
    }
    _committed = true;
    if (had_old)
        remove_folder(_replaced);
}

bool write_batch_file(const QString &batch_dir, const QStringList &folders, QString *error)
{
    JsonFormat fmt;
    fmt.indent = 2;
    fmt.ensure_ascii = false;
    try {
        write_file_atomic(QDir(batch_dir).filePath(QString::fromLatin1(kBatchFileName)),
                          json_dumps_platform_breaks(batch_manifest(folders, QDateTime::currentDateTime()),
                                                     fmt));
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

BatchRunResult run_export_batch(ExportDocument &document, std::vector<ProductExport> jobs,
                                const QString &batch_dir, const std::vector<NormRect> &multi_rois,
                                const ProgressCallback &progress_cb)
{
    const auto report = [&](const QString &message, int percent) {
        if (progress_cb)
            progress_cb(message, percent);
    };
    const int n = static_cast<int>(jobs.size());
    QStringList folders;
    for (int i = 0; i < n; ++i) {
        ProductExport &job = jobs[static_cast<size_t>(i)];
        const ProgressWindow window = progress_window(i, n);
        report(QStringLiteral("Exporting: ") + job.asset_name + QStringLiteral(" (") + QString::number(i + 1) +
                   QStringLiteral("/") + QString::number(n) + QStringLiteral(")..."),
               window.base);
        PbrExportOptions options = job.options;
        options.multi_rois = multi_rois;
        // Written beside the product's folder and put in its place only when whole:
        // a failure leaves the previous export as it was.
        ProductFolderSwap swap(options.scene_dir_override);
        const QString staging = swap.staging_dir(), final_dir = swap.final_dir();
        const ProgressCallback relay = relay_progress(progress_cb, window);
        options.status_callback = [relay, staging, final_dir](const QString &message, int percent) {
            if (relay)
                relay(QString(message).replace(staging, final_dir), percent);
        };
        options.scene_dir_override = staging;
        export_pbr_scene_v2(document, job.layers_for_export, options);
        swap.commit();
        folders << job.folder_name;
    }

    BatchRunResult result;
    result.batch_dir = batch_dir;
    if (!write_batch_file(batch_dir, folders, &result.batch_error))
        log_line("[ZT EXPORT]", "batch manifest error: " + u8(result.batch_error));
    report(QStringLiteral("Export complete!"), 100);
    return result;
}

} // namespace zentile
