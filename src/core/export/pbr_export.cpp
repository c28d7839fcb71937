#include "core/export/pbr_export.h"

#include "core/export/geometry_writers.h"
#include "core/export/material_writers.h"
#include "core/export/model_split.h"
#include "core/export/scene_writer.h"
#include "core/geometry/obj_reader.h"
#include "core/geometry/uv_bake.h"
#include "core/mask_shapes/mask_shape.h"
#include "core/raster/group_mask.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/safe_names.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <exception>
#include <map>

namespace zentile {

namespace {

const QString kTag = QStringLiteral("[PBR_v2]");

class Reporter
{
public:
    explicit Reporter(const ProgressCallback &cb) : _cb(cb) {}
    void operator()(const QString &message, int percent = -1) const
    {
        log_line(u8(kTag), u8(message));
        if (_cb)
            _cb(message, percent);
    }

private:
    const ProgressCallback &_cb;
};

QString json_text(const Json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key) || !record[key].is_string())
        return {};
    return qs(record[key].get<std::string>());
}

double layer_opacity(const Json &layer)
{
    if (!layer.contains("opacity") || layer["opacity"].is_null())
        return 1.0;
    if (!layer["opacity"].is_number())
        throw Error("layer opacity is not a number");
    return layer["opacity"].get<double>();
}

QImage read_image(const QString &path, const char *what)
{
    QImage img = read_image_file(path);
    if (img.isNull())
        throw Error(std::string("cannot read ") + what + ": " + u8(path));
    return img;
}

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

// Member masks of one layer, rendered into .tmp_masks and read back; every failure
// is reported and the member skipped.
class ExportMemberSource : public MemberMaskSource
{
public:
    ExportMemberSource(ExportDocument &doc, const QString &tmp_dir, int dpi, const Reporter &report,
                       std::map<std::string, QString> layer_names)
        : _doc(doc), _tmp_dir(tmp_dir), _dpi(dpi), _report(report), _layer_names(std::move(layer_names))
    {
    }

    QImage element_batch(const QStringList &ids) override
    {
        const QString path = _tmp_dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("pbr_batch_"),
                                                                          batch_key_sorted(ids));
        try {
            if (!_doc.export_elements_batch_mask(ids, path, _dpi) || !QFileInfo::exists(path))
                return {};
        } catch (...) {
            _report(QStringLiteral("  [WARN] batch mask render failed: ") + failure_text(std::current_exception()));
            return {};
        }
        return read_member(path, QStringLiteral("element batch"));
    }

    QImage ink(const QString &color_key) override
    {
        const QString path = member_path(color_key);
        try {
            if (!_doc.export_color_mask(color_key, path, _dpi) || !QFileInfo::exists(path))
                return {};
        } catch (...) {
            render_failed(color_key);
            return {};
        }
        return read_member(path, color_key);
    }

    QImage layer(const Json &layer_id) override
    {
        const QString key = member_key(layer_id);
        const auto it = _layer_names.find(layer_id.dump());
        const QString name = it != _layer_names.end() ? it->second : key;
        const QString path = member_path(key);
        try {
            _doc.export_layer_mask(layer_id, path, _dpi);
            if (!QFileInfo::exists(path))
                return {};
        } catch (...) {
            render_failed(name);
            return {};
        }
        return read_member(path, name);
    }

private:
    QString member_path(const QString &key) const
    {
        return _tmp_dir + QLatin1Char('/') + temp_mask_name(QStringLiteral("pbr_"), key);
    }

    void render_failed(const QString &name)
    {
        _report(QStringLiteral("  [WARN] mask render failed for ") + name + QStringLiteral(": ") +
                failure_text(std::current_exception()));
    }

    QImage read_member(const QString &path, const QString &name)
    {
        QImage img = read_image_file(path);
        if (img.isNull())
            _report(QStringLiteral("  [WARN] could not read mask for ") + name + QStringLiteral(": ") + path);
        return img;
    }

    ExportDocument &_doc;
    QString _tmp_dir;
    int _dpi;
    const Reporter &_report;
    std::map<std::string, QString> _layer_names;
};

// The entries without shapes whose record cannot be rebuilt (reported), and the
// names of the layer entries by their id.
Json usable_entries(const Json &entries, const Reporter &report, std::map<std::string, QString> &layer_names)
{
    Json kept = Json::array();
    for (const Json &e : entries) {
        if (!e.is_object()) {
            kept.push_back(e);
            continue;
        }
        const QString type = json_text(e, "type");
        if (type == QStringLiteral("Shape") && e.contains("shape_data")) {
            try {
                (void)MaskShape::from_dict(e["shape_data"]);
            } catch (...) {
                report(QStringLiteral("  [WARN] Shape mask fallback failed: ") +
                       failure_text(std::current_exception()));
                continue;
            }
        }
        if ((type == QStringLiteral("Layer") || type == QStringLiteral("Sub-Layer")) && e.contains("id"))
            layer_names.emplace(e["id"].dump(), json_text(e, "name"));
        kept.push_back(e);
    }
    return kept;
}

bool readable_size(const QString &path, QSize &size)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QImageReader reader(path);
    const QSize s = reader.size();
    if (!s.isValid() || !reader.canRead())
        return false;
    size = s;
    return true;
}

QImage fit_to(const QImage &img, QSize size)
{
    return img.size() == size ? img : resize_lanczos(img, size);
}

QString size_text(QSize s)
{
    return QString::number(s.width()) + QStringLiteral("\u00d7") + QString::number(s.height());
}

} // namespace

QImage ExportDocument::render_page_rgb(int)
{
    throw Error("this document cannot render its page");
}

QImage ExportDocument::render_elements_batch(const QStringList &, int)
{
    throw Error("this document cannot render element masks");
}

QImage ExportDocument::render_color_mask(const QString &, int)
{
    throw Error("this document cannot render ink masks");
}

QImage ExportDocument::render_layer_mask(const Json &, int)
{
    throw Error("this document cannot render layer masks");
}

int layer_progress_percent(int i, int n)
{
    return 20 + static_cast<int>(i / static_cast<double>(std::max(1, n)) * 50.0);
}

QString file_size_text(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("?");
    return QString::number(info.size() / 1024) + QStringLiteral(" KB");
}

QString export_pbr_scene_v2(ExportDocument &document, Json &layers_data, const PbrExportOptions &o)
{
    const Reporter report(o.status_callback);
    const bool cylindrical = is_cylindrical(o.projection_type);

    // 1. Scene folder.
    QString scene = o.scene_dir_override;
    if (scene.isEmpty())
        scene = QDir(o.output_dir).filePath(
            QStringLiteral("PBR_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString textures = QDir(scene).filePath(QStringLiteral("textures"));
    if (!QDir().mkpath(textures))
        throw Error("cannot create the folder " + u8(textures));
    report(QStringLiteral("Output folder: ") + scene);

    // 2. Base texture.
    report(QStringLiteral("Rendering base texture\u2026"), 5);
    const QString base_png = textures + QStringLiteral("/base.png");
    document.export_base_texture(o.roi_rect_data, o.res_val, base_png, o.projection_type);

    // 3. Multi-ROI base: the whole page squared over the union of the rectangles.
    const PageSize page = document.page_size();
    if (!o.multi_rois.empty() && QFileInfo::exists(base_png)) {
        const QString full = base_png + QStringLiteral(".full.png");
        document.render_page_rgba(multi_roi_base_dpi(o.res_val, page), full);
        const QImage page_img = to_rgba(read_image(full, "the page render"));
        const SquareCrop sq = multi_roi_square(o.multi_rois, page_img.size());
        if (sq.int_side() > 0) {
            QImage square = square_crop(page_img, o.multi_rois, RasterFill::opaque_black());
            square = resize_square_to(square, o.res_val);
            write_png_file(square, base_png);
        }
        QFile::remove(full);
        report(QStringLiteral("  \u2192 base.png (") + file_size_text(base_png) + QStringLiteral(")"));
    }

    // 4. Reference size.
    QSize reference(o.res_val, o.res_val);
    if (QFileInfo::exists(base_png)) {
        QSize s;
        if (readable_size(base_png, s))
            reference = s;
    }

    // 5. Mask resolution and page canvas.
    const int mask_dpi = export_mask_dpi(o.res_val, page, o.roi_rect_data);
    GroupMaskSite site;
    site.canvas = page_canvas_size(page, mask_dpi);
    site.scaling = MemberScaling::Lanczos;
    site.shapes = true;
    site.feather_shapes = false;
    site.subtract = true;
    site.by_kind = false;
    const CropSpec crop_spec{o.roi_rect_data, o.multi_rois};

    // 6-7. Final mask per layer.
    report(QStringLiteral("Generating/verifying masks\u2026"), 20);
    const QString tmp_masks = export_tmp_masks_dir(scene);
    if (!QDir().mkpath(tmp_masks))
        throw Error("cannot create the folder " + u8(tmp_masks));
    if (!layers_data.is_array())
        layers_data = Json::array();
    const int n = static_cast<int>(layers_data.size());
    for (int i = 0; i < n; ++i) {
        Json &layer = layers_data[static_cast<size_t>(i)];
        if (!layer.is_object())
            continue;
        const QString name = json_text(layer, "name");
        report(QStringLiteral("Processing layer '") + name + QStringLiteral("'..."), layer_progress_percent(i, n));
        const Json group = layer.contains("group") && layer["group"].is_object() ? layer["group"] : Json::object();
        const Json entries = group.contains("layers") && group["layers"].is_array() ? group["layers"] : Json::array();

        const QString given = json_text(layer, "mask_path");
        bool reuse = false;
        QSize given_size;
        if (readable_size(given, given_size)) {
            if (entries.empty()) {
                reuse = true;
                report(QStringLiteral("  [INFO] No source layers for '") + name + QStringLiteral("', using existing mask."));
            } else if (given_size.width() == o.res_val && given_size.height() == o.res_val) {
                reuse = true;
                report(QStringLiteral("  [INFO] Mask for '") + name +
                       QStringLiteral("' already matches target resolution (") + QString::number(given_size.width()) +
                       QStringLiteral("x") + QString::number(given_size.height()) + QStringLiteral("), reusing."));
            } else {
                report(QStringLiteral("  [INFO] Regenerating mask for '") + name + QStringLiteral("' to ensure ") +
                       QString::number(o.res_val) + QStringLiteral("x") + QString::number(o.res_val) +
                       QStringLiteral(" quality."));
            }
        }

        QImage mask;
        if (!reuse) {
            if (entries.empty()) {
                report(QStringLiteral("  [WARN] No mask for '") + name + QStringLiteral("', skipping."));
                continue;
            }
            std::map<std::string, QString> layer_names;
            const Json members = usable_entries(entries, report, layer_names);
            ExportMemberSource source(document, tmp_masks, mask_dpi, report, std::move(layer_names));
            mask = compose_group_mask(members, site, source);
            mask = crop_and_widen(mask, crop_spec, cylindrical);
        } else {
            report(QStringLiteral("  \u2192 using existing mask for '") + name + QStringLiteral("'"));
            mask = to_grey(read_image(given, "the given mask"));
            if (cylindrical)
                mask = widen_cylindrical(mask, RasterFill::zero());
        }

        mask = fit_to(mask, reference);
        const QString final_path = tmp_masks + QLatin1Char('/') + temp_mask_name(QStringLiteral("grpmask_"), name);
        write_png_file(mask, final_path);
        layer["mask_path"] = u8(final_path);
        report(QStringLiteral("  \u2192 generated final mask pipeline for '") + name + QStringLiteral("': ") +
               size_text(mask.size()));
    }

    // 8. Master alpha.
    report(QStringLiteral("Applying master alpha mask to base texture\u2026"), 75);
    QImage master = new_raster(reference, QImage::Format_Grayscale8);
    for (const Json &layer : layers_data) {
        const QString path = json_text(layer, "mask_path");
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        QImage grey = fit_to(to_grey(read_image(path, "a layer mask")), reference);
        const double opacity = layer_opacity(layer);
        if (opacity < 1.0) {
            std::array<uchar, 256> lut{};
            for (int p = 0; p < 256; ++p)
                lut[static_cast<size_t>(p)] = static_cast<uchar>(std::clamp(static_cast<int>(p * opacity), 0, 255));
            for (int y = 0; y < grey.height(); ++y) {
                uchar *row = grey.scanLine(y);
                for (int x = 0; x < grey.width(); ++x)
                    row[x] = lut[row[x]];
            }
        }
        lighten(master, grey);
    }
    if (QFileInfo::exists(base_png)) {
        const QImage base = to_rgba(read_image(base_png, "base.png"));
        write_png_file(with_alpha(base, fit_to(master, base.size())), base_png);
        report(QStringLiteral("  \u2192 base.png converted to RGBA cutout (") + file_size_text(base_png) +
               QStringLiteral(")"));
    }

    // 9. Mask textures: the full-strength masks.
    for (Json &layer : layers_data) {
        const QString path = json_text(layer, "mask_path");
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QString tex = QStringLiteral("mask_") + texture_safe_name(json_text(layer, "name")) +
                            QStringLiteral(".png");
        copy_file_with_metadata(path, textures + QLatin1Char('/') + tex);
        layer["_tex_name"] = u8(tex);
    }

    // 10. Base material.
    report(QStringLiteral("Writing scene.usda (layered material)\u2026"), 85);
    Json base_material = o.base_material;
    if (!base_material.is_object()) {
        base_material = Json::object();
        base_material["metallic"] = 0.0;
        base_material["roughness"] = 0.9;
        base_material["diffuse_rgb"] = Json::array({200, 200, 200});
    }

    // 11. source.obj.
    const QString model = o.obj_source_path;
    const bool model_exists = !model.isEmpty() && QFileInfo(model).isFile();
    const QString source_obj = QDir(scene).filePath(QStringLiteral("source.obj"));
    if (model_exists) {
        bool written = false;
        const bool has_params = o.projection_params.is_object() && !o.projection_params.empty();
        if (py_lower(o.projection_type) == QStringLiteral("unwrap_uv") && !o.mesh_data.uvs.empty()) {
            report(QStringLiteral("Baking Unwrap UV mapping into source.obj..."));
            written = _write_projected_obj(source_obj, o.mesh_data, model);
            if (written)
                report(QStringLiteral("  \u2192 source.obj written with ") + QString::number(o.mesh_data.uvs.size()) +
                       QStringLiteral(" Unwrap UVs"));
            else
                report(QStringLiteral("  [WARN] Failed to write Unwrap UVs, falling back to copy"));
        } else if (o.uv_source_mode == QStringLiteral("Custom") && has_params) {
            report(QStringLiteral("Baking Custom UV Projection into source.obj..."));
            written = _patch_obj_uvs(model, source_obj, o.projection_params, o.selected_groups);
            if (!written)
                report(QStringLiteral("  [WARN] Failed to bake UVs, falling back to copy"));
        }
        if (!written && !(QFileInfo::exists(source_obj) && same_file(source_obj, model))) {
            if (o.selected_groups && !o.selected_groups->isEmpty())
                write_filtered_obj(model, source_obj, *o.selected_groups);
            else
                copy_file_with_metadata(model, source_obj);
        }
    }

    // 12. Extra groups.
    QStringList extra_groups;
    bool extras_written = false;
    const QString extras_obj = QDir(scene).filePath(QStringLiteral("extras.obj"));
    if (model_exists) {
        extra_groups = extra_group_names(model_group_names(model), o.selected_groups.value_or(QStringList()));
        if (!extra_groups.isEmpty()) {
            write_extras_obj(model, extras_obj, extra_groups);
            extras_written = true;
            QStringList quoted;
            for (const QString &g : extra_groups)
                quoted << py_repr_text(g);
            report(QStringLiteral("  \u2192 extras.obj written (") + QString::number(extra_groups.size()) +
                   QStringLiteral(" extra group(s): [") + quoted.join(QStringLiteral(", ")) + QStringLiteral("])"));
        }
    }

    // 13. Geometry-only USDA.
    if (QFileInfo::exists(source_obj) &&
        _write_geo_usda(source_obj, QDir(scene).filePath(QStringLiteral("source_geo.usda")), QStringLiteral("mesh_0")))
        report(QStringLiteral("  \u2192 source_geo.usda (clean Mesh, no Points)"));
    if (extras_written &&
        _write_geo_usda(extras_obj, QDir(scene).filePath(QStringLiteral("extras_geo.usda")), QStringLiteral("mesh_0")))
        report(QStringLiteral("  \u2192 extras_geo.usda (clean Mesh, no Points)"));

    // 14-15. Scene.
    MeshData scene_mesh = o.mesh_data;
    const QString mesh_source = QFileInfo::exists(source_obj) ? source_obj : model;
    if (!mesh_source.isEmpty()) {
        if (auto parsed = _parse_full_obj_for_usd(mesh_source); parsed && !parsed->points.empty())
            scene_mesh = std::move(*parsed);
    }
    build_usd_scene_layered(QDir(scene).filePath(QStringLiteral("scene.usda")), scene_mesh, base_material,
                            QStringLiteral("./textures"));
    report(QStringLiteral("  \u2192 scene.usda written"));

    // 16. MaterialX and recipe.
    report(QStringLiteral("Generating Universal Material Export (MaterialX + JSON Recipe)\u2026"), 95);
    build_materialx_layered(QDir(scene).filePath(QStringLiteral("Label_Shader.mtlx")), base_material, layers_data,
                            QStringLiteral("./textures"));
    report(QStringLiteral("  \u2192 Label_Shader.mtlx (Houdini/Maya/C4D/Max)"));
    build_shader_recipe_json(QDir(scene).filePath(QStringLiteral("Label_Recipe.json")), base_material, layers_data,
                             QStringLiteral("./textures"), o.projection_type, o.asset_name,
                             o.selected_groups.value_or(QStringList()), extra_groups);
    report(QStringLiteral("  \u2192 Label_Recipe.json generated for Blender bridge"));

    // 17.
    report(QStringLiteral("\u2705 PBR v2 export done \u2192 ") + scene);
    return scene;
}

} // namespace zentile
