#include "core/masks/studio_preview_masks.h"

#include "core/masks/mask_document.h"
#include "core/masks/group_previews.h"
#include "core/masks/mask_sites.h"
#include "core/masks/group_mask.h"
#include "core/masks/member_cache.h"
#include "core/masks/preview_member_source.h"
#include "core/analysis/ai_extractor.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/temp_names.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/text.h"

#include <QFileInfo>

#include <cstdio>
#include <functional>
#include <future>
#include <memory>

namespace zentile {

namespace {

bool non_empty_file(const QString &path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.size() > 0;
}

// Member masks rendered at 72 dpi into the preview-masks folder and read back; or,
// for a document that renders images, drawn over their boxes through its member
// cache on worker threads, their files written from the cache.
class StudioMemberSource : public MemberMaskSource
{
public:
    StudioMemberSource(ExportDocument &doc, const QString &dir)
        : _doc(doc), _dir(dir), _cache(doc.renders_images() ? doc.member_cache() : nullptr)
    {}

    [[nodiscard]] bool concurrent() const override { return _cache != nullptr; }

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

    PlacedMember placed_element_batch(const QStringList &ids) override
    {
        if (!_cache)
            return MemberMaskSource::placed_element_batch(ids);
        member_report([n = ids.size()] {
            log_line("[ShaderStudio]",
                     "\u26a1 FAST BATCH RENDER: Sending " + std::to_string(n) + " elements to engine...");
        });
        const std::string key = batch_member_key(ids, kStudioPreviewMaskDpi);
        try {
            return kept(key, _path(QStringLiteral("batch_elems_"), batch_key_in_order(ids)),
                        [&] { return _doc.render_elements_batch_part(ids, kStudioPreviewMaskDpi); });
        } catch (const std::exception &e) {
            member_report(
                [why = std::string(e.what())] { log_line("[ShaderStudio]", "Batch element error: " + why); });
            return {};
        }
    }

    PlacedMember placed_ink(const QString &color_key) override
    {
        if (!_cache)
            return MemberMaskSource::placed_ink(color_key);
        try {
            return kept(ink_member_key(color_key, kStudioPreviewMaskDpi),
                        _path(QStringLiteral("color_"), color_key),
                        [&] { return _doc.render_color_mask_part(color_key, kStudioPreviewMaskDpi); });
        } catch (...) {
            return {}; // silent, as the file renderer's failures
        }
    }

    PlacedMember placed_layer(const Json &layer_id) override
    {
        if (!_cache)
            return MemberMaskSource::placed_layer(layer_id);
        const QString path = _path(QStringLiteral("layer_"), member_key(layer_id));
        try {
            return kept(layer_member_key(layer_id, kStudioPreviewMaskDpi, layer_mask_is_gray(path)), path,
                        [&] { return _doc.render_layer_mask_part_of(layer_id, path, kStudioPreviewMaskDpi); });
        } catch (...) {
            return {};
        }
    }

    [[nodiscard]] const std::shared_ptr<MemberCache> &cache() const { return _cache; }

private:
    QString _path(const QString &prefix, const QString &key) const
    {
        return _dir + QLatin1Char('/') + temp_mask_name(prefix, key);
    }

    // The cached member, its file queued (held until the masks are written).
    PlacedMember kept(const std::string &key, const QString &path, const std::function<PlacedImage()> &render)
    {
        const PlacedImage part = _cache->get(key, render);
        if (part.isNull())
            return {};
        _cache->write_file(key, part, path);
        const PlacedImage coverage = _cache->get("coverage|" + key, [&] {
            PlacedMember m = placed_coverage(part);
            return PlacedImage{m.coverage, m.at, m.frame};
        });
        return {coverage.image, coverage.at, coverage.frame, key};
    }

    ExportDocument &_doc;
    QString _dir;
    std::shared_ptr<MemberCache> _cache;
};

std::string crop_key(const CropSpec &crop)
{
    std::string k;
    auto add = [&](const NormRect &r) {
        for (double v : {r.x, r.y, r.w, r.h}) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g,", v);
            k += buf;
        }
        k += ";";
    };
    if (crop.roi)
        add(*crop.roi);
    k += "|";
    for (const NormRect &r : crop.multi_rois)
        add(r);
    return k;
}

std::string base_crop_key(const CropSpec &crop, const QString &projection_type)
{
    return "studio-base|" + crop_key(crop) + "|" + u8(projection_type);
}

std::string group_mask_key(const Json &members, const CropSpec &crop, bool cylindrical)
{
    return "studio-group|" + crop_key(crop) + (cylindrical ? "|cyl|" : "|") + members.dump();
}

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
    const std::shared_ptr<MemberCache> cache = doc.renders_images() ? doc.member_cache() : nullptr;
    // member files are written once the masks are
    const std::shared_ptr<void> files_held = cache ? cache->hold_files() : nullptr;
    // The base crop; with a document that renders images on several threads, on a
    // thread of its own while the groups are composed. Its entry is set on this thread.
    const QString base_crop = dir + QStringLiteral("/base_color_crop.png");
    auto make_base = [&]() -> std::string {
        try {
            if (cache) {
                // kept per ROI and projection; written when the file is not the one written
                const PlacedImage base = cache->get(base_crop_key(crop, projection_type), [&] {
                    // RGBA, as export_base_texture writes it
                    const QImage img = to_rgba(doc.render_base_texture(crop.roi, 1024, projection_type));
                    return PlacedImage{img, QPoint(0, 0), img.size()};
                });
                cache->write_if_changed(base.image, base_crop);
            } else {
                doc.export_base_texture(crop.roi, 1024, base_crop, projection_type);
            }
        } catch (const std::exception &e) {
            return std::string("Base color crop failed: ") + e.what();
        } catch (...) {
            return "Base color crop failed";
        }
        return {};
    };
    auto apply_base = [&](const std::string &failure) {
        if (!failure.empty())
            log_line("[ShaderStudio]", failure);
        else if (Json *base = entry(entries.base_key))
            (*base)["mask_path"] = u8(base_crop);
    };
    std::future<std::string> base_pending;
    if (crop.multi_rois.empty()) {
        if (cache)
            base_pending = std::async(std::launch::async, make_base);
        else
            apply_base(make_base());
    }
    struct BaseJoin
    {
        std::future<std::string> &pending;
        const std::function<void(const std::string &)> apply;
        ~BaseJoin()
        {
            if (!pending.valid())
                return;
            const std::string failure = pending.get();
            try {
                apply(failure);
            } catch (...) {
                // the entry could not be set: it keeps its mask_path
            }
        }
    } base_join{base_pending, apply_base};

    PageSize page;
    try {
        page = doc.page_size();
    } catch (const std::exception &e) {
        log_line("[ShaderStudio]", std::string("Preview masks skipped: ") + e.what());
        return;
    }
    GroupMaskSite site = studio_preview_site(page_canvas_size(page, kStudioPreviewMaskDpi));
    site.fits = cache;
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
        auto compose = [&] {
            QImage mask;
            try {
                mask = crop_preview_mask(compose_group_mask(members, site, source), crop, cylindrical);
            } catch (const std::exception &failure) {
                // a shape record lacking a coordinate fails the whole group: all black
                log_line("[ShaderStudio]", "Preview mask failed for " + u8(key) + ": " + failure.what());
                mask = crop_preview_mask(new_raster(site.canvas, QImage::Format_Grayscale8), crop, cylindrical);
            }
            return mask;
        };
        const QString path = dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("grp_"), key);
        if (cache) {
            // an unchanged group is neither composed nor written again
            const PlacedImage mask = cache->get(group_mask_key(members, crop, cylindrical), [&] {
                const QImage img = compose();
                return PlacedImage{img, QPoint(0, 0), img.size()};
            });
            cache->write_if_changed(mask.image, path);
        } else {
            write_png_file(compose(), path, FileSync::RenameOnly);
        }
        // the entry may have gone while members were rendered
        if (Json *now = entry(key))
            (*now)["mask_path"] = u8(path);
    }
}

} // namespace zentile
