#include "core/masks/preview_member_source.h"

#include "core/masks/mask_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/member_cache.h"
#include "core/raster/image_files.h"
#include "core/raster/png_encoder.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/parallel_for.h"
#include "core/util/text.h"


#include <exception>

namespace zentile {

PreviewMemberSource::PreviewMemberSource(ExportDocument &doc, int dpi, const RenderHooks &hooks)
    : _doc(doc), _dir(preview_dir()), _dpi(dpi), _hooks(hooks), _cache(doc.member_cache()),
      _files_held(_cache ? _cache->hold_files() : nullptr)
{}

void PreviewMemberSource::finish_files()
{
    _files.finish(_hooks);
    _files_held.reset();
    if (_cache && !_hooks.member_files_behind)
        _cache->wait_files();
}

QString PreviewMemberSource::file(const QString &prefix, const QString &key) const
{
    return _dir + QLatin1Char('/') + temp_mask_name(prefix, key);
}

void PreviewMemberSource::report(std::function<void()> what)
{
    member_report(std::move(what));
}

QImage PreviewMemberSource::keep(const QImage &img, const QString &path)
{
    if (!img.isNull())
        report([this, img, path] { _files.write(img, path); });
    return img;
}

namespace {

QString current_error()
{
    return qs(exception_text(std::current_exception()));
}

} // namespace

QImage PreviewMemberSource::keep_ink(const QString &color_key, const QString &path, FailureReport on_failure)
{
    QImage img;
    try {
        img = _doc.render_color_mask(color_key, _dpi);
    } catch (...) {
        report([on_failure, why = current_error()] { on_failure(why); });
        return {};
    }
    return keep(img, path);
}

QImage PreviewMemberSource::keep_layer(const Json &layer_id, const QString &path, FailureReport on_failure)
{
    QImage img;
    try {
        img = _doc.render_layer_mask_of(layer_id, path, _dpi);
    } catch (...) {
        report([on_failure, why = current_error()] { on_failure(why); });
        return {};
    }
    return keep(img, path);
}

QString record_string(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return (it != record.end() && it->is_string()) ? qs(it->get<std::string>()) : QString();
}

Json group_entries(const Json &group)
{
    if (!group.is_object())
        return Json::array();
    const auto it = group.find("layers");
    return (it != group.end() && it->is_array()) ? *it : Json::array();
}

} // namespace zentile
