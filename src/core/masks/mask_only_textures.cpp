#include "core/masks/mask_only_textures.h"

#include "core/masks/mask_document.h"
#include "core/masks/mask_sites.h"
#include "core/masks/preview_member_source.h"
#include "core/masks/group_mask.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/safe_names.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <map>
#include <vector>

namespace zentile {

namespace {

QString error_text(const std::exception_ptr &e)
{
    return qs(exception_text(e));
}

// Members at the texture resolution into Zentile_Preview; events are pumped after
// each entry. The element batch's errors propagate.
class HighResSource : public PreviewMemberSource
{
public:
    HighResSource(ExportDocument &doc, int dpi, const RenderHooks &hooks) : PreviewMemberSource(doc, dpi, hooks)
    {}

    QImage element_batch(const QStringList &ids) override
    {
        return keep(_doc.render_elements_batch(ids, _dpi),
                    file(QStringLiteral("high_batch_"), batch_key_sorted(ids)));
    }

    QImage ink(const QString &color_key) override
    {
        return keep_ink(color_key, file(QStringLiteral("high_"), color_key + QStringLiteral("_HIGH")),
                        [this, color_key](const QString &why) { failed(color_key, why); });
    }

    QImage layer(const Json &layer_id) override
    {
        const QString key = member_key(layer_id);
        const QString path = file(QStringLiteral("high_"), key + QStringLiteral("_HIGH"));
        const QImage img = keep_layer(layer_id, path, [this, key](const QString &why) { failed(key, why); });
        // A failed layer takes whatever file is there.
        return img.isNull() ? read_image_file(path) : img;
    }

    PlacedMember placed_element_batch(const QStringList &ids) override
    {
        return keep_batch_part(ids, file(QStringLiteral("high_batch_"), batch_key_sorted(ids)));
    }

    PlacedMember placed_ink(const QString &color_key) override
    {
        return keep_ink_part(color_key, file(QStringLiteral("high_"), color_key + QStringLiteral("_HIGH")),
                             [this, color_key](const QString &why) { failed(color_key, why); });
    }

    PlacedMember placed_layer(const Json &layer_id) override
    {
        const QString key = member_key(layer_id);
        const QString path = file(QStringLiteral("high_"), key + QStringLiteral("_HIGH"));
        const PlacedMember m = keep_layer_part(layer_id, path,
                                               [this, key](const QString &why) { failed(key, why); });
        // A failed layer takes whatever file is there.
        return m.isNull() ? place_whole(read_image_file(path)) : m;
    }

    void entry_done() override { _hooks.pump(); }

private:
    void failed(const QString &id, const QString &why)
    {
        _hooks.log(QStringLiteral("Export render error ") + id + QStringLiteral(": ") + why);
    }
};

class Progress
{
public:
    Progress(const MaskOnlyJob &job, const RenderHooks &hooks) : _hooks(hooks)
    {
        for (const MaskOnlyProduct &p : job.products)
            _total += 1 + (p.shader_groups.is_array() ? int(p.shader_groups.size()) : 0);
        _total = std::max(_total, 1);
    }
    void advance()
    {
        ++_done;
        _hooks.show_progress(int(double(_done) / double(_total) * 100.0));
    }

private:
    const RenderHooks &_hooks;
    int _total = 0;
    int _done = 0;
};

// Every "*_mask.png" of the folder, read as grey, resized to the base, summed and
// clipped: the base's alpha. The masks of this run are taken from `written` (file
// name -> grey image) instead of being decoded again.
void merge_alpha(const QString &folder, const QImage &base, const std::map<QString, QImage> &written,
                 const QString &product, const RenderHooks &hooks)
{
    try {
        QStringList masks;
        for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
            if (name.endsWith(QStringLiteral("_mask.png"), Qt::CaseSensitive))
                masks << name;
        if (masks.isEmpty())
            return;
        const int w = base.width();
        const int h = base.height();
        std::vector<int> sum(std::size_t(w) * std::size_t(h), 0);
        for (const QString &name : masks) {
            const QString path = folder + QLatin1Char('/') + name;
            const auto kept = written.find(name);
            const QImage img = kept != written.end() ? kept->second : read_image_file(path);
            if (img.isNull())
                throw Error("cannot read " + u8(path));
            QImage grey = to_grey(img);
            if (grey.size() != base.size())
                grey = resize_lanczos(grey, base.size());
            for (int y = 0; y < h; ++y) {
                const uchar *row = grey.constScanLine(y);
                int *acc = sum.data() + std::size_t(y) * std::size_t(w);
                for (int x = 0; x < w; ++x)
                    acc[x] += row[x];
            }
        }
        QImage alpha = new_raster(base.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            uchar *row = alpha.scanLine(y);
            const int *acc = sum.data() + std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                row[x] = uchar(std::min(acc[x], 255));
        }
        write_png_file(with_alpha(base, alpha), folder + QStringLiteral("/base_color.png"));
        hooks.log(QStringLiteral("base_color.png updated with alpha for ") + product);
    } catch (...) {
        hooks.log(QStringLiteral("Alpha merge failed for ") + product + QStringLiteral(": ") +
                  error_text(std::current_exception()));
    }
}

void write_product(ExportDocument &doc, const MaskOnlyJob &job, const MaskOnlyProduct &p, Progress &progress,
                   const RenderHooks &hooks)
{
    const QString folder = mask_only_product_dir(job.textures_dir, p.name);
    if (!QDir().mkpath(folder))
        throw Error("cannot create the folder " + u8(folder));
    hooks.say(QStringLiteral("Exporting Product: ") + p.name + QStringLiteral("..."));

    const PageSize page = doc.page_size();
    const int dpi = export_mask_dpi(job.res, page, p.roi);

    // Base: the ROI cut out (widened for cylinders), or the multi-ROI square.
    const QImage render = to_rgb(doc.render_page_rgb(dpi));
    const QRect box = roi_crop_box(p.roi.value_or(NormRect{0.0, 0.0, 1.0, 1.0}), render.size());
    QImage base = render;
    if (!box.isEmpty()) {
        base = crop(render, box);
        if (p.cylindrical)
            base = widen_cylindrical(base, RasterFill::zero());
    }
    if (!job.multi_rois.empty()) {
        if (multi_roi_square(job.multi_rois, render.size()).int_side() > 0)
            base = square_crop(render, job.multi_rois, RasterFill::zero());
        base = resize_square_to(base, job.res);
    }
    write_png_file(base, folder + QStringLiteral("/base_color.png"));
    progress.advance();

    QSize canvas = page_canvas_size(page, dpi);
    canvas = QSize(std::max(canvas.width(), 1), std::max(canvas.height(), 1));
    GroupMaskSite site = mask_only_site(canvas);
    site.fits = doc.member_cache();

    const Json groups = p.shader_groups.is_array() ? p.shader_groups : Json::array();
    std::map<QString, QImage> written;
    for (const Json &g : groups) {
        const QString group_name = record_string(g, "name");
        const QString mask_name = mask_only_mask_name(group_name);
        const QString mask_path = folder + QLatin1Char('/') + mask_name;
        hooks.say(QStringLiteral("Exporting Product: ") + p.name + QStringLiteral(" -> Mask: ") + group_name);
        HighResSource source(doc, dpi, hooks);
        const QImage grey = compose_group_mask(group_entries(g), site, source);
        source.finish_files();
        QImage mask;
        if (!job.multi_rois.empty()) {
            if (multi_roi_square(job.multi_rois, grey.size()).int_side() > 0)
                mask = resize_square_to(square_crop(grey, job.multi_rois, RasterFill::zero()), job.res);
        } else {
            mask = grey;
            if (!box.isEmpty()) {
                mask = crop(grey, box);
                if (p.cylindrical)
                    mask = widen_cylindrical(mask, RasterFill::zero());
            }
        }
        if (!mask.isNull()) {
            write_png_file(to_rgba(mask), mask_path);
            written[mask_name] = mask;
        }
        progress.advance();
        hooks.pump();
    }

    merge_alpha(folder, base, written, p.name, hooks);
}

} // namespace

bool mask_only_cylindrical(const Json &product, const QString &staging_projection_type)
{
    if (product.is_object() && product.contains("projection_params") &&
        product["projection_params"].is_object() && product["projection_params"].contains("type"))
        return record_string(product["projection_params"], "type") == QStringLiteral("Cylindrical");
    return staging_projection_type == QStringLiteral("Cylindrical");
}

QString mask_only_product_dir(const QString &textures_dir, const QString &product_name)
{
    const QString safe = folder_safe_name(product_name);
    return safe.isEmpty() ? textures_dir : textures_dir + QLatin1Char('/') + safe;
}

QString mask_only_mask_name(const QString &group_name)
{
    return alnum_safe_name(group_name) + QStringLiteral("_mask.png");
}

void write_mask_only_textures(ExportDocument &doc, const MaskOnlyJob &job, const RenderHooks &hooks)
{
    Progress progress(job, hooks);
    for (const MaskOnlyProduct &p : job.products)
        write_product(doc, job, p, progress, hooks);
}

} // namespace zentile
