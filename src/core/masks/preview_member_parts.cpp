// The preview sites' members over their boxes, through the document's member cache.

#include "core/analysis/ai_extractor.h"
#include "core/masks/group_mask.h"
#include "core/masks/member_cache.h"
#include "core/masks/preview_member_source.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include <exception>

namespace zentile {

namespace {

QString failure_now()
{
    return qs(exception_text(std::current_exception()));
}

} // namespace

std::string batch_member_key(const QStringList &ids, int dpi)
{
    return "batch|" + std::to_string(dpi) + "|" + u8(ids.join(QChar(0x1f)));
}

std::string ink_member_key(const QString &color_key, int dpi)
{
    return "ink|" + std::to_string(dpi) + "|" + u8(color_key);
}

std::string layer_member_key(const Json &layer_id, int dpi, bool grey)
{
    return std::string("layer|") + std::to_string(dpi) + (grey ? "|grey|" : "|rgb|") + layer_id.dump();
}

PlacedImage PreviewMemberSource::cached(const std::string &key, const std::function<PlacedImage()> &render)
{
    return _cache ? _cache->get(key, render) : render();
}

PlacedMember PreviewMemberSource::keep_part(const PlacedImage &part, const QString &path,
                                            const std::string &cache_key)
{
    if (part.isNull())
        return {};
    if (!_cache) {
        report([this, part, path] { _files.write(part, path); });
        return placed_coverage(part);
    }
    // queued from here: the cache takes files from any thread (and holds them while the
    // site composes), which keeps its checks of the file off the compositing thread
    _cache->write_file(cache_key, part, path);
    // the coverage kept beside the member, and the member named for the site's fits
    const PlacedImage coverage = _cache->get("coverage|" + cache_key, [&] {
        PlacedMember m = placed_coverage(part);
        return PlacedImage{m.coverage, m.at, m.frame};
    });
    return {coverage.image, coverage.at, coverage.frame, cache_key};
}

PlacedMember PreviewMemberSource::keep_batch_part(const QStringList &ids, const QString &path)
{
    const std::string key = batch_member_key(ids, _dpi);
    return keep_part(cached(key, [&] { return _doc.render_elements_batch_part(ids, _dpi); }), path, key);
}

PlacedMember PreviewMemberSource::keep_ink_part(const QString &color_key, const QString &path,
                                                FailureReport on_failure)
{
    const std::string key = ink_member_key(color_key, _dpi);
    PlacedImage part;
    try {
        part = cached(key, [&] { return _doc.render_color_mask_part(color_key, _dpi); });
    } catch (...) {
        report([on_failure, why = failure_now()] { on_failure(why); });
        return {};
    }
    return keep_part(part, path, key);
}

PlacedMember PreviewMemberSource::keep_layer_part(const Json &layer_id, const QString &path,
                                                  FailureReport on_failure)
{
    const std::string key = layer_member_key(layer_id, _dpi, layer_mask_is_gray(path));
    PlacedImage part;
    try {
        part = cached(key, [&] { return _doc.render_layer_mask_part_of(layer_id, path, _dpi); });
    } catch (...) {
        report([on_failure, why = failure_now()] { on_failure(why); });
        return {};
    }
    return keep_part(part, path, key);
}

} // namespace zentile
