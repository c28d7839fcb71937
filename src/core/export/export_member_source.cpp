#include "core/export/export_member_source.h"

#include "core/export/pbr_export.h"
#include "core/masks/group_mask.h"
#include "core/masks/preview_member_source.h"
#include "core/raster/image_files.h"
#include "core/raster/temp_names.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QFileInfo>

#include <exception>

namespace zentile {

QString failure_text(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

ExportMemberSource::ExportMemberSource(ExportDocument &doc, const QString &tmp_dir, int dpi,
                                       ExportReport report, std::map<std::string, QString> layer_names,
                                       MemberFileWriter *files)
    : _doc(doc), _tmp_dir(tmp_dir), _dpi(dpi), _report(std::move(report)), _layer_names(std::move(layer_names)),
      _files(files)
{}

QImage ExportMemberSource::element_batch(const QStringList &ids)
{
    const QString path = _tmp_dir + QLatin1Char('/') +
                         temp_mask_name(QStringLiteral("pbr_batch_"), batch_key_sorted(ids));
    try {
        if (_files)
            return keep(_doc.render_elements_batch(ids, _dpi), path);
        if (!_doc.export_elements_batch_mask(ids, path, _dpi) || !QFileInfo::exists(path))
            return {};
    } catch (...) {
        say(QStringLiteral("  [WARN] batch mask render failed: ") + failure_text(std::current_exception()));
        return {};
    }
    return read_member(path, QStringLiteral("element batch"));
}

PlacedMember ExportMemberSource::placed_element_batch(const QStringList &ids)
{
    if (!_files)
        return MemberMaskSource::placed_element_batch(ids);
    const QString path = _tmp_dir + QLatin1Char('/') +
                         temp_mask_name(QStringLiteral("pbr_batch_"), batch_key_sorted(ids));
    try {
        return keep(_doc.render_elements_batch_part(ids, _dpi), path);
    } catch (...) {
        say(QStringLiteral("  [WARN] batch mask render failed: ") + failure_text(std::current_exception()));
        return {};
    }
}

template <class Render>
auto ExportMemberSource::render_ink(const QString &color_key, const Render &render)
    -> std::optional<decltype(render())>
{
    try {
        return render();
    } catch (const std::exception &e) {
        // The file renderer's own message for a failed ink (the member is skipped).
        member_report([line = std::string("Error saving color mask: ") + e.what()] { log_line("", line); });
    } catch (...) {
        render_failed(color_key);
    }
    return std::nullopt;
}

PlacedMember ExportMemberSource::placed_ink(const QString &color_key)
{
    if (!_files)
        return MemberMaskSource::placed_ink(color_key);
    const auto part = render_ink(color_key, [&] { return _doc.render_color_mask_part(color_key, _dpi); });
    if (!part)
        return {};
    return keep(*part, member_path(color_key));
}

QImage ExportMemberSource::ink(const QString &color_key)
{
    const QString path = member_path(color_key);
    if (_files) {
        const auto img = render_ink(color_key, [&] { return _doc.render_color_mask(color_key, _dpi); });
        if (!img)
            return {};
        return keep(*img, path);
    }
    try {
        if (!_doc.export_color_mask(color_key, path, _dpi) || !QFileInfo::exists(path))
            return {};
    } catch (...) {
        render_failed(color_key);
        return {};
    }
    return read_member(path, color_key);
}

QImage ExportMemberSource::layer(const Json &layer_id)
{
    const QString key = member_key(layer_id);
    const auto it = _layer_names.find(layer_id.dump());
    const QString name = it != _layer_names.end() ? it->second : key;
    const QString path = member_path(key);
    try {
        if (_files)
            return keep(_doc.render_layer_mask(layer_id, _dpi), path);
        _doc.export_layer_mask(layer_id, path, _dpi);
        if (!QFileInfo::exists(path))
            return {};
    } catch (...) {
        render_failed(name);
        return {};
    }
    return read_member(path, name);
}

void ExportMemberSource::say(const QString &message)
{
    // held until compose_group_mask takes the member when it renders on a worker
    member_report([this, message] { _report(message); });
}

QString ExportMemberSource::member_path(const QString &key) const
{
    return _tmp_dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("pbr_"), key);
}

void ExportMemberSource::render_failed(const QString &name)
{
    say(QStringLiteral("  [WARN] mask render failed for ") + name + QStringLiteral(": ") +
        failure_text(std::current_exception()));
}

QImage ExportMemberSource::read_member(const QString &path, const QString &name)
{
    QImage img = read_image_file(path);
    if (img.isNull())
        say(QStringLiteral("  [WARN] could not read mask for ") + name + QStringLiteral(": ") + path);
    return img;
}

void ExportMemberSource::set_large_files(MemberFileWriter *large_files, qint64 large_bytes)
{
    _large_files = large_files;
    _large_bytes = large_bytes;
}

PlacedMember ExportMemberSource::keep(const PlacedImage &part, const QString &path)
{
    if (part.isNull())
        return {};
    if (_large_files && part.image.sizeInBytes() >= _large_bytes) {
        const std::lock_guard<std::mutex> lock(_large_files_mutex);
        _large_files->write(part, path);
    } else {
        const std::lock_guard<std::mutex> lock(_files_mutex);
        _files->write(part, path);
    }
    return placed_coverage(part);
}

QImage ExportMemberSource::keep(const QImage &img, const QString &path)
{
    if (img.isNull())
        return img;
    if (_large_files && img.sizeInBytes() >= _large_bytes) {
        const std::lock_guard<std::mutex> lock(_large_files_mutex);
        _large_files->write(img, path);
    } else {
        const std::lock_guard<std::mutex> lock(_files_mutex);
        _files->write(img, path);
    }
    return img;
}

} // namespace zentile
