#include "core/masks/studio_preview_masks.h"

#include "core/masks/mask_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/mask_sites.h"
#include "core/masks/group_mask.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/text.h"

#include <QFileInfo>

namespace zentile {

namespace {

bool non_empty_file(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0;
}

// Member masks rendered at 72 dpi into the preview-masks folder and read back.
class StudioMemberSource : public MemberMaskSource
{
public:
    StudioMemberSource(ExportDocument &doc, const QString &dir) : _doc(doc), _dir(dir) {}

    QImage element_batch(const QStringList &ids) override
    {
        log_line("[ShaderStudio]",
                 "\u26a1 FAST BATCH RENDER: Sending " + std::to_string(ids.size()) + " elements to engine...");
        const QString path = _path(QStringLiteral("batch_elems_"), batch_key_in_order(ids));
        try {
            if (!_doc.export_elements_batch_mask(ids, path, kStudioPreviewMaskDpi) || !non_empty_file(path))
                return {};
        } catch (const std::exception &e) {
            log_line("[ShaderStudio]", std::string("Batch element error: ") + e.what());
            return {};
        }
        return read_image_file(path);
    }

    QImage ink(const QString &color_key) override
    {
        const QString path = _path(QStringLiteral("color_"), color_key);
        try {
            (void)_doc.export_color_mask(color_key, path, kStudioPreviewMaskDpi);
        } catch (...) {
            // silent: the ink is left out unless an earlier file is there
        }
        return non_empty_file(path) ? read_image_file(path) : QImage();
    }

    QImage layer(const Json &layer_id) override
    {
        const QString path = _path(QStringLiteral("layer_"), member_key(layer_id));
        try {
            _doc.export_layer_mask(layer_id, path, kStudioPreviewMaskDpi);
        } catch (...) {
            return {};
        }
        return non_empty_file(path) ? read_image_file(path) : QImage();
    }

private:
    QString _path(const QString &prefix, const QString &key) const
    {
        return _dir + QLatin1Char('/') + temp_mask_name(prefix, key);
    }

    ExportDocument &_doc;
    QString _dir;
};

// The group records of a studio entry.
Json studio_group_entries(const Json &entry)
{
    if (!entry.is_object() || !entry.contains("group") || !entry["group"].is_object())
        return Json();
    const Json &g = entry["group"];
    return g.contains("layers") && g["layers"].is_array() ? g["layers"] : Json();
}

} // namespace

QImage crop_preview_mask(const QImage &canvas, const CropSpec &crop, bool cylindrical)
{
    const QImage cut = crop_preview(canvas, crop);
    return cylindrical ? widen_cylindrical(cut, RasterFill::zero()) : cut;
}

void generate_studio_preview_masks(const PreviewMaskEntries &entries, ExportDocument &doc, const CropSpec &crop,
                                   const QString &dir, const BetweenGroups &between_groups,
                                   const QString &projection_type)
{
    const OperationBuffers buffers;
    const bool cylindrical = is_cylindrical(projection_type);
    auto entry = [&](const QString &key) -> Json * { return entries.entry ? entries.entry(key) : nullptr; };
    if (crop.multi_rois.empty()) {
        const QString base_crop = dir + QStringLiteral("/base_color_crop.png");
        try {
            doc.export_base_texture(crop.roi, 1024, base_crop, projection_type);
            if (Json *base = entry(entries.base_key))
                (*base)["mask_path"] = u8(base_crop);
        } catch (const std::exception &e) {
            log_line("[ShaderStudio]", std::string("Base color crop failed: ") + e.what());
        }
    }

    PageSize page;
    try {
        page = doc.page_size();
    } catch (const std::exception &e) {
        log_line("[ShaderStudio]", std::string("Preview masks skipped: ") + e.what());
        return;
    }
    const GroupMaskSite site = studio_preview_site(page_canvas_size(page, kStudioPreviewMaskDpi));
    if (site.canvas.isEmpty())
        return;

    StudioMemberSource source(doc, dir);
    for (const QString &key : entries.keys) {
        if (between_groups && !between_groups())
            return;
        const Json *e = entry(key);
        if (!e)
            continue;
        const Json members = studio_group_entries(*e);
        if (!members.is_array() || members.empty())
            continue;
        QImage mask;
        try {
            mask = crop_preview_mask(compose_group_mask(members, site, source), crop, cylindrical);
        } catch (const std::exception &failure) {
            // a shape record lacking a coordinate fails the whole group: all black
            log_line("[ShaderStudio]", "Preview mask failed for " + u8(key) + ": " + failure.what());
            mask = crop_preview_mask(new_raster(site.canvas, QImage::Format_Grayscale8), crop, cylindrical);
        }
        const QString path = dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("grp_"), key);
        write_png_file(mask, path);
        // the entry may have gone while members were rendered
        if (Json *now = entry(key))
            (*now)["mask_path"] = u8(path);
    }
}

} // namespace zentile
