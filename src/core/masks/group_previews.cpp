#include "core/masks/group_previews.h"

#include "core/masks/mask_document.h"
#include "core/masks/mask_sites.h"
#include "core/masks/preview_member_source.h"
#include "core/mask_shapes/mask_shape.h"
#include "core/masks/group_mask.h"
#include "core/project/product_record.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/safe_names.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/memory.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <map>

namespace zentile {

namespace {

// Canvases beyond this side come only from a degenerate page box.
constexpr int kMaxCanvasSide = 32768;

QString error_text(const std::exception_ptr &e)
{
    return qs(exception_text(e));
}

// Returns the size unchanged so that it can wrap the canvas calculation, and throws before any
// rendering starts. A side of exactly 32768 is still accepted.
QSize checked_canvas(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxCanvasSide ||
        size.height() > kMaxCanvasSide)
        throw Error("the page size gives no usable canvas");
    return size;
}

// The entries without shapes whose record cannot be rebuilt (logged as the site's
// shape error).
Json without_broken_shapes(const Json &entries, const RenderHooks &hooks)
{
    Json kept = Json::array();
    for (const Json &e : entries) {
        // The rebuilt shape is thrown away, as the call serves only to see whether it throws. A
        // record of unknown type gives null without throwing, so its entry is kept.
        if (e.is_object() && record_string(e, "type") == QStringLiteral("Shape") && e.contains("shape_data")) {
            try {
                (void)MaskShape::from_dict(e["shape_data"]);
            } catch (...) {
                hooks.log(QStringLiteral("Shape error: ") + error_text(std::current_exception()));
                continue;
            }
        }
        kept.push_back(e);
    }
    return kept;
}

int count_of(const Json &entries, std::initializer_list<const char *> types)
{
    int n = 0;
    for (const Json &e : entries)
        if (e.is_object())
            for (const char *t : types)
                n += record_string(e, "type") == QLatin1String(t) ? 1 : 0;
    return n;
}

// Members of the combined preview, rendered into Zentile_Preview with its names.
class CombinedPreviewSource : public PreviewMemberSource
{
public:
    CombinedPreviewSource(ExportDocument &doc, const Json &entries, int dpi, const RenderHooks &hooks)
        : PreviewMemberSource(doc, dpi, hooks), _inks(count_of(entries, {"Color"})),
          _layers(count_of(entries, {"Layer", "Sub-Layer"})), _shapes(count_of(entries, {"Shape"}))
    {}

    void report_batch_start(const QStringList &ids)
    {
        const QString msg =
            QStringLiteral("\u26a1 FAST BATCH RENDER: Sending %1 elements to engine...").arg(ids.size());
        report([this, msg] {
            _hooks.say(msg);
            _hooks.log(msg);
            _hooks.pump();
        });
    }
    // Inside a catch: the current exception's text as the batch's failure.
    void report_batch_failure()
    {
        report([this, why = error_text(std::current_exception())] {
            _hooks.log(QStringLiteral("Batch element error: ") + why);
        });
    }

    QImage element_batch(const QStringList &ids) override
    {
        report_batch_start(ids);
        QImage img;
        try {
            img = _doc.render_elements_batch(ids, _dpi);
        } catch (...) {
            report_batch_failure();
            return {};
        }
        return counted(keep(img, file(QStringLiteral("batch_elems_"), batch_key_in_order(ids))));
    }

    void report_ink_start()
    {
        report([this] { begin(_ink_i, _inks, QStringLiteral("Rendering color mask %1/%2...")); });
    }
    void report_layer_start()
    {
        report([this] { begin(_layer_i, _layers, QStringLiteral("Rendering layer mask %1/%2...")); });
    }
    FailureReport ink_failure(const QString &color_key)
    {
        return [this, color_key](const QString &why) {
            _hooks.log(QStringLiteral("Color ") + color_key + QStringLiteral(" error: ") + why);
        };
    }
    FailureReport layer_failure(const QString &key)
    {
        return [this, key](const QString &why) {
            _hooks.log(QStringLiteral("Layer ") + key + QStringLiteral(" error: ") + why);
        };
    }

    QImage ink(const QString &color_key) override
    {
        report_ink_start();
        return counted(keep_ink(color_key, file(QStringLiteral("color_"), color_key), ink_failure(color_key)));
    }

    QImage layer(const Json &layer_id) override
    {
        report_layer_start();
        const QString key = member_key(layer_id);
        return counted(keep_layer(layer_id, file(QStringLiteral("layer_"), key), layer_failure(key)));
    }

    PlacedMember placed_element_batch(const QStringList &ids) override
    {
        report_batch_start(ids);
        try {
            return counted(keep_batch_part(ids, file(QStringLiteral("batch_elems_"), batch_key_in_order(ids))));
        } catch (...) {
            report_batch_failure();
            return {};
        }
    }

    PlacedMember placed_ink(const QString &color_key) override
    {
        report_ink_start();
        return counted(
            keep_ink_part(color_key, file(QStringLiteral("color_"), color_key), ink_failure(color_key)));
    }

    PlacedMember placed_layer(const Json &layer_id) override
    {
        report_layer_start();
        const QString key = member_key(layer_id);
        return counted(keep_layer_part(layer_id, file(QStringLiteral("layer_"), key), layer_failure(key)));
    }

    void shape_rendered(const Json &entry, const QImage &raster) override
    {
        // An entry without an id uses an empty string as its key instead of failing the lookup.
        begin(_shape_i, _shapes, QStringLiteral("Rendering user shapes %1/%2..."));
        (void)counted(keep(raster, file(QStringLiteral("shape_"), member_key(entry.value("id", Json(""))))));
    }

    [[nodiscard]] int members() const { return _members; }

private:
    // Status, and pending events before the 1st, 3rd, 5th ... member of a kind.
    void begin(int &i, int n, const QString &format)
    {
        if (i % 2 == 0)
            _hooks.pump();
        // Raised before the text is built, so the first of five members reads 1/5.
        ++i;
        _hooks.say(format.arg(i).arg(n));
    }

    QImage counted(QImage img)
    {
        // Null images mark members that gave nothing, so the total covers just those that produced
        // a raster.
        if (!img.isNull())
            report([this] { ++_members; });
        return img;
    }

    PlacedMember counted(PlacedMember m)
    {
        if (!m.isNull())
            report([this] { ++_members; });
        return m;
    }

    int _inks, _layers, _shapes;
    int _ink_i = 0, _layer_i = 0, _shape_i = 0;
    int _members = 0;
};

// Members of the staging texture; the element batch's errors propagate.
class StagingSource : public PreviewMemberSource
{
public:
    StagingSource(ExportDocument &doc, const Json &entries, int dpi, const RenderHooks &hooks)
        : PreviewMemberSource(doc, dpi, hooks)
    {
        // Keys are the serialised ids, so the number 3 and the string "3" stay apart. When an id
        // occurs twice, emplace keeps the name of the first entry.
        for (const Json &e : entries)
            if (e.is_object() && e.contains("id"))
                _names.emplace(e["id"].dump(), record_string(e, "name"));
    }

    QImage element_batch(const QStringList &ids) override
    {
        return keep(_doc.render_elements_batch(ids, _dpi),
                    file(QStringLiteral("stg_batch_"), batch_key_sorted(ids)));
    }

    QImage ink(const QString &color_key) override
    {
        // The ink key is turned back into a JSON string so that its serialised form, quotes
        // included, matches the keys of _names.
        return keep_ink(color_key, file(QStringLiteral("stg_c_"), color_key),
                        [this, id = Json(u8(color_key))](const QString &why) { failed(id, why); });
    }

    QImage layer(const Json &layer_id) override
    {
        return keep_layer(layer_id, file(QStringLiteral("stg_l_"), member_key(layer_id)),
                          [this, layer_id](const QString &why) { failed(layer_id, why); });
    }

    PlacedMember placed_element_batch(const QStringList &ids) override
    {
        return keep_batch_part(ids, file(QStringLiteral("stg_batch_"), batch_key_sorted(ids)));
    }

    PlacedMember placed_ink(const QString &color_key) override
    {
        return keep_ink_part(color_key, file(QStringLiteral("stg_c_"), color_key),
                             [this, id = Json(u8(color_key))](const QString &why) { failed(id, why); });
    }

    PlacedMember placed_layer(const Json &layer_id) override
    {
        return keep_layer_part(layer_id, file(QStringLiteral("stg_l_"), member_key(layer_id)),
                               [this, layer_id](const QString &why) { failed(layer_id, why); });
    }

private:
    void failed(const Json &id, const QString &why)
    {
        const auto it = _names.find(id.dump());
        // An id without a recorded name is logged under its member key instead.
        const QString name = it != _names.end() ? it->second : member_key(id);
        _hooks.log(QStringLiteral("Staging group render error (") + name + QStringLiteral("): ") + why);
    }

    std::map<std::string, QString> _names;
};

QString size_text(QSize s)
{
    return QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height());
}

} // namespace

void RenderHooks::say(const QString &text) const
{
    if (status)
        status(text);
}

void RenderHooks::log(const QString &text) const
{
    if (log_debug)
        log_debug(text);
}

void RenderHooks::show_progress(std::optional<int> percent) const
{
    if (progress)
        progress(percent);
}

void RenderHooks::pump() const
{
    if (pump_events)
        pump_events();
}

// Requires an array of exactly four numbers; any other value counts as absent. Neither the range
// nor the order of the numbers is checked.
std::optional<NormRect> record_norm_rect(const Json &record, const char *key)
{
    if (!record.is_object())
        return std::nullopt;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array() || it->size() != 4)
        return std::nullopt;
    for (const Json &v : *it)
        if (!v.is_number())
            return std::nullopt;
    return NormRect{(*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>(),
                    (*it)[3].get<double>()};
}

QSize combined_preview_canvas(PageSize page)
{
    return page_canvas_of_width(page, 2048);
}

QSize staging_texture_canvas(PageSize page)
{
    return page_canvas_of_width(page, 1024);
}

QImage crop_preview(const QImage &img, const CropSpec &crop_spec)
{
    return apply_crop(img, crop_spec, RasterFill::zero(), RoiOverhang::Clip);
}

CombinedPreview render_combined_preview(ExportDocument &doc, const Json &group, const QString &row_label,
                                        const CropSpec &crop_spec, const RenderHooks &hooks)
{
    const OperationBuffers buffers;
    const Json entries = group_entries(group);
    const PageSize page = doc.page_size();
    hooks.log(QStringLiteral("PREVIEW UPDATE: Group '%1' has %2 layers.")
                  .arg(record_string(group, "name"))
                  .arg(entries.size()));
    const QSize canvas = checked_canvas(combined_preview_canvas(page));
    CombinedPreview out;
    if (entries.empty()) {
        hooks.log(QStringLiteral("Group has no layers."));
        out.image = new_raster(canvas, QImage::Format_Grayscale8);
        return out;
    }

    const int dpi = combined_preview_dpi(page);
    hooks.log(QStringLiteral("Rendering Group '%1' with %2 layers. DPI: %3")
                  .arg(row_label)
                  .arg(entries.size())
                  .arg(dpi));
    hooks.show_progress(0);
    hooks.say(QStringLiteral("Starting preview render..."));
    hooks.pump();

    const Json members = without_broken_shapes(entries, hooks);
    CombinedPreviewSource source(doc, members, dpi, hooks);
    GroupMaskSite site = combined_preview_site(canvas);
    site.fits = doc.member_cache();
    const QImage composed = compose_group_mask(members, site, source);
    source.finish_files();

    hooks.show_progress(std::nullopt);
    hooks.say(QStringLiteral("Preview updated: %1 elements composed.").arg(source.members()));
    if (source.members() == 0)
        hooks.log(QStringLiteral("NO VALID PATHS to compose!"));

    out.image = crop_preview(composed, crop_spec);
    out.members = source.members();
    log_line("[RATIO]", "page " + u8(QString::number(page.width)) + " x " + u8(QString::number(page.height)) +
                            ", canvas " + u8(size_text(canvas)) + ", after crop " +
                            u8(size_text(out.image.size())));
    return out;
}

QString combined_preview_file(const QString &selector_text)
{
    const QStringList words = selector_text.split(QRegularExpression(QStringLiteral("\\s+")),
                                                  Qt::SkipEmptyParts);
    const QString suffix = words.isEmpty() ? QString() : QStringLiteral("_") + alnum_safe_name(words.last());
    return private_temp_dir() + QStringLiteral("/Zentile_3D_Preview") + suffix + QStringLiteral(".png");
}

QString generate_staging_texture(ExportDocument &doc, const Json &product,
                                 const std::optional<QString> &group_name,
                                 const std::optional<NormRect> &global_roi,
                                 const std::vector<NormRect> &multi_rois, const RenderHooks &hooks)
{
    const OperationBuffers buffers;
    const std::optional<NormRect> roi = global_roi ? global_roi : record_norm_rect(product, "roi");
    const PageSize page = doc.page_size();
    const QSize canvas = checked_canvas(staging_texture_canvas(page));
    const bool all = !group_name || group_name->isEmpty();

    Json entries = Json::array();
    const auto groups = product.is_object() ? product.find("shader_groups") : product.end();
    if (product.is_object() && groups != product.end() && groups->is_array()) {
        for (const Json &g : *groups) {
            if (!all && record_string(g, "name") != *group_name)
                continue;
            for (const Json &e : group_entries(g))
                entries.push_back(e);
            if (!all)
                break;
        }
    }

    QImage img;
    if (!entries.empty()) {
        StagingSource source(doc, entries, staging_texture_dpi(page), hooks);
        GroupMaskSite site = staging_texture_site(canvas);
        site.fits = doc.member_cache();
        img = compose_group_mask(entries, site, source);
        source.finish_files();
    } else if (all) {
        try {
            const QString base = preview_dir() + QStringLiteral("/base_preview_stage.png");
            write_png_file(doc.render_page_rgb(72), base);
            const QImage page_img = read_image_file(base);
            if (!page_img.isNull())
                img = page_img.scaled(canvas, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } catch (...) {
            hooks.log(QStringLiteral("Staging base render error: ") + error_text(std::current_exception()));
        }
    }
    if (img.isNull())
        img = new_raster(canvas, QImage::Format_Grayscale8);

    img = crop_preview(img, CropSpec{roi, multi_rois});
    // Widened as the export widens, so the staging view samples the exported layout.
    if (is_cylindrical(record_projection_type(product)))
        img = widen_cylindrical(img, RasterFill::zero());
    const QString name = all ? QStringLiteral("ZT_Stage_Combined.png")
                             : QStringLiteral("ZT_Stage_") + alnum_safe_name(*group_name) +
                                   QStringLiteral(".png");
    const QString path = private_temp_dir() + QLatin1Char('/') + name;
    write_png_file(img, path);
    return path;
}

} // namespace zentile
