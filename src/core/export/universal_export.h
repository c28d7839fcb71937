#pragma once
// The universal export run: every product's export into one dated batch folder,
// each product's progress mapped into its share of the run, then the batch file
// that the DCC import scripts read.

#include "core/export/export_adapter.h"
#include "core/export/pbr_export.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zentile {

// "<project folder>/USD" when there is a project folder, else
// "<folder of the source document>/Zentile_Output/USD"; "" when neither is known.
[[nodiscard]] QString universal_output_dir(const QString &project_folder, const QString &source_document);

// "Universal_<yyyyMMdd_HHmmss>" of a local time.
[[nodiscard]] QString universal_batch_name(const QDateTime &local_time);

// The batch file's name in the batch folder.
inline constexpr const char *kBatchFileName = "Zentile_Batch.json";

// The batch file's content: zentile_batch, version, export_date (written), the
// asset count and one entry per product folder, in order.
[[nodiscard]] Json batch_manifest(const QStringList &folders, const QDateTime &written);

// Writes batch_manifest(folders, now) into batch_dir, whole or not at all: two
// spaces per level, non-ASCII kept, no final line break. False with *error filled
// on failure.
bool write_batch_file(const QString &batch_dir, const QStringList &folders, QString *error);

// A product folder rewritten whole or not at all: the export writes into a new
// folder beside it (".zentile_writing"; one product at a time), and commit() puts
// that in the folder's place (the old one moved aside as ".zentile_replaced", then
// removed). Dropped uncommitted, the new
// folder is removed and the old one stays as it was. Throws zentile::Error with
// the system's reason when a folder cannot be made or moved.
class ProductFolderSwap
{
public:
    explicit ProductFolderSwap(const QString &folder);
    ~ProductFolderSwap();
    ProductFolderSwap(const ProductFolderSwap &) = delete;
    ProductFolderSwap &operator=(const ProductFolderSwap &) = delete;

    [[nodiscard]] const QString &staging_dir() const { return _staging; }
    [[nodiscard]] const QString &final_dir() const { return _final; }
    void commit();

private:
    QString _final, _staging, _replaced;
    bool _committed = false;
};

// What a run leaves: the batch folder, and the reason the batch file is missing
// ("" when it was written).
struct BatchRunResult
{
    QString batch_dir;
    QString batch_error;
};

// Exports every job in order through export_pbr_scene_v2 on `document`, with
// `multi_rois` for each; "Exporting: <name> (<i>/<n>)..." at the start of each
// share and the export's own progress mapped into it; then the batch file and
// "Export complete!" at 100. Each product folder is replaced whole (ProductFolderSwap).
// A product's failure throws and ends the run (earlier folders stay, the failed
// product's folder as it was, no batch file). Runs on any thread.
BatchRunResult run_export_batch(ExportDocument &document, std::vector<ProductExport> jobs,
                                const QString &batch_dir, const std::vector<NormRect> &multi_rois,
                                const ProgressCallback &progress_cb);

} // namespace zentile
