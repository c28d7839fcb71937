#pragma once
// The base of the preview sites' member sources: members of one document rendered
// (through its member cache) and their files written behind the compositing.

#include "core/masks/group_mask.h"
#include "core/masks/member_file_writer.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace zentile {

class ExportDocument;
class MemberCache;
struct RenderHooks;


// Members of one document at one resolution whose files go to Zentile_Preview. The
// members render on worker threads: what a site reports of a member (status, log
// lines, counts, its file) goes through report(), which runs on the compositing
// thread in entry order.
class PreviewMemberSource : public MemberMaskSource
{
public:
    [[nodiscard]] bool concurrent() const override { return true; }
    // Waits for the member files; each failure is logged.
    void finish_files();

protected:
    // Told the text of the member's failure; runs as a report.
    using FailureReport = std::function<void(const QString &why)>;

    PreviewMemberSource(ExportDocument &doc, int dpi, const RenderHooks &hooks);
    // <preview folder>/<prefix><md5 of key>.png
    [[nodiscard]] QString file(const QString &prefix, const QString &key) const;
    // Runs on the compositing thread, in entry order (member_report).
    static void report(std::function<void()> what);
    // Queues the file of a rendered member (nothing for a null image); returns img.
    QImage keep(const QImage &img, const QString &path);
    // Renders an ink at the site's resolution and queues it as `path`; a failure is
    // reported through on_failure and gives a null image.
    QImage keep_ink(const QString &color_key, const QString &path, FailureReport on_failure);
    // Renders a layer as export_layer_mask would write it to `path` and queues it
    // there; a failure is reported through on_failure and gives a null image.
    QImage keep_layer(const Json &layer_id, const QString &path, FailureReport on_failure);

    // The same over the member's box, through the document's member cache when it has
    // one (preview_member_parts.cpp): the file is written from the part, on the cache's
    // thread.
    PlacedMember keep_part(const PlacedImage &part, const QString &path, const std::string &cache_key);
    // Throws as render_elements_batch_part.
    PlacedMember keep_batch_part(const QStringList &ids, const QString &path);
    PlacedMember keep_ink_part(const QString &color_key, const QString &path, FailureReport on_failure);
    PlacedMember keep_layer_part(const Json &layer_id, const QString &path, FailureReport on_failure);
    PlacedImage cached(const std::string &key, const std::function<PlacedImage()> &render);

    ExportDocument &_doc;
    QString _dir;
    int _dpi;
    const RenderHooks &_hooks;
    MemberFileWriter _files;
    std::shared_ptr<MemberCache> _cache;
    std::shared_ptr<void> _files_held; // until finish_files
};

// Cache keys of the members as the sites render them.
[[nodiscard]] std::string batch_member_key(const QStringList &ids, int dpi);
[[nodiscard]] std::string ink_member_key(const QString &color_key, int dpi);
[[nodiscard]] std::string layer_member_key(const Json &layer_id, int dpi, bool grey);

// The text under `key` of a record, "" when absent or not a text.
[[nodiscard]] QString record_string(const Json &record, const char *key);
// A group record's "layers", an empty array when absent.
[[nodiscard]] Json group_entries(const Json &group);

} // namespace zentile
