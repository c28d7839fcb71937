#pragma once
// The member masks of the per-product export. With a document that renders images,
// members are rendered in memory (on several threads when the compositing asks) and
// their .tmp_masks files written in the background, never read back; otherwise each
// member is rendered into its .tmp_masks file and read back. Every failure is
// reported and the member skipped.

#include "core/masks/group_mask.h"

#include <QString>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zentile {

class ExportDocument;
class MemberFileWriter;

// A report line of the export; callable from any thread.
using ExportReport = std::function<void(const QString &message)>;

class ExportMemberSource : public MemberMaskSource
{
public:
    // files: the background writer of the member files when the document renders
    // images, else null. layer_names: the names of the layer entries by id.
    ExportMemberSource(ExportDocument &doc, const QString &tmp_dir, int dpi, ExportReport report,
                       std::map<std::string, QString> layer_names, MemberFileWriter *files);

    // Member files of at least large_bytes go to large_files instead (fewer in flight,
    // so that members drawn over most of the page do not pile up in the queue).
    void set_large_files(MemberFileWriter *large_files, qint64 large_bytes);

    [[nodiscard]] bool concurrent() const override { return _files != nullptr; }
    // The export keeps no shape files.
    [[nodiscard]] bool wants_shape_rasters() const override { return false; }
    QImage element_batch(const QStringList &ids) override;
    QImage ink(const QString &color_key) override;
    QImage layer(const Json &layer_id) override;
    // In memory, batches and inks are drawn over their own boxes.
    PlacedMember placed_element_batch(const QStringList &ids) override;
    PlacedMember placed_ink(const QString &color_key) override;

private:
    [[nodiscard]] QString member_path(const QString &key) const;
    void render_failed(const QString &name);
    // render() of an ink in memory; a failure is reported as the file renderer's
    // (the member is skipped) and gives nothing.
    template <class Render>
    auto render_ink(const QString &color_key, const Render &render) -> std::optional<decltype(render())>;
    void say(const QString &message);
    QImage read_member(const QString &path, const QString &name);
    QImage keep(const QImage &img, const QString &path);
    PlacedMember keep(const PlacedImage &part, const QString &path);

    ExportDocument &_doc;
    QString _tmp_dir;
    int _dpi;
    ExportReport _report;
    std::map<std::string, QString> _layer_names;
    MemberFileWriter *_files;
    std::mutex _files_mutex;
    MemberFileWriter *_large_files = nullptr;
    qint64 _large_bytes = 0;
    std::mutex _large_files_mutex;
};

// The text of a caught exception: its what(), or "unknown failure".
[[nodiscard]] QString failure_text(const std::exception_ptr &e);

} // namespace zentile
