#include "core/export/pbr_export.h"

#include "core/export/export_member_source.h"
#include "core/export/geometry_writers.h"
#include "core/export/material_writers.h"
#include "core/export/model_split.h"
#include "core/export/scene_writer.h"
#include "core/geometry/obj_reader.h"
#include "core/geometry/uv_bake.h"
#include "core/mask_shapes/mask_shape.h"
#include "core/masks/mask_sites.h"
#include "core/masks/group_mask.h"
#include "core/masks/member_file_writer.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "core/raster/png_encoder.h"
#include "core/raster/safe_names.h"
#include "core/raster/temp_names.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/memory.h"
#include "core/util/parallel_for.h"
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
#include <mutex>
#include <set>

namespace zentile {

namespace {

const QString kTag = QStringLiteral("[PBR_v2]");

// Sends each message to the log and to the callback. It keeps only a reference to the callback, so
// the options must outlive it. The callback runs with the mutex held and must not report through
// the same object. A percent of -1 goes with messages that carry no progress value.
class Reporter
{
public:
    explicit Reporter(const ProgressCallback &cb) : _cb(cb) {}
    // Any thread; one line at a time.
    void operator()(const QString &message, int percent = -1) const
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        log_line(u8(kTag), u8(message));
        if (_cb)
            _cb(message, percent);
    }

private:
    const ProgressCallback &_cb;
    mutable std::mutex _mutex;
};

// An absent key, a value that is not a string and a record that is no object all give an empty
// text, so callers need no type checks of their own.
QString json_text(const Json &record, const char *key)
{
    if (!record.is_object() || !record.contains(key) || !record[key].is_string())
        return {};
    return qs(record[key].get<std::string>());
}

// Absent and null both mean full opacity. The value is not limited to 0..1 here; fold_into_master
// copes with values outside that range.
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

// The entries without shapes whose record cannot be rebuilt (reported), and the
// names of the layer entries by their id.
Json usable_entries(const Json &entries, const Reporter &report, std::map<std::string, QString> &layer_names)
{
    // Entries that are no objects are passed on unchanged; only a broken shape is left out.
    Json kept = Json::array();
    for (const Json &e : entries) {
        if (!e.is_object()) {
            kept.push_back(e);
            continue;
        }
        const QString type = json_text(e, "type");
        if (type == QStringLiteral("Shape") && e.contains("shape_data")) {
            // The shape is built just to see whether it throws, and the result is discarded. One
            // bad record then costs only itself and not the whole layer.
            try {
                (void)MaskShape::from_dict(e["shape_data"]);
            } catch (...) {
                report(QStringLiteral("  [WARN] Shape mask fallback failed: ") +
                       failure_text(std::current_exception()));
                continue;
            }
        }
        // The key is the id as JSON text, so the number 7 and the string "7" stay different. When
        // an id occurs twice, emplace keeps the first name.
        if ((type == QStringLiteral("Layer") || type == QStringLiteral("Sub-Layer")) && e.contains("id"))
            layer_names.emplace(e["id"].dump(), json_text(e, "name"));
        kept.push_back(e);
    }
    return kept;
}

// Takes the size from the reader without decoding the pixels. On false the size argument is left
// untouched.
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

// An image that already has the size is returned as it is, which spares it a needless resampling.
QImage fit_to(const QImage &img, QSize size)
{
    return img.size() == size ? img : resize_lanczos(img, size);
}

// Writes in flight at once, each encoding on all cores itself: three member files
// drawn over boxes of under a quarter of the page (so the members rendered ahead
// need not wait for the file before), one larger member file (a page canvas at
// most), two final masks or mask textures.
constexpr std::size_t kMemberFilesInFlight = 3;
constexpr std::size_t kLargeMemberFilesInFlight = 1;
constexpr std::size_t kOutputFilesInFlight = 2;

// Layers with equal names get the same texture file; layers_with_own_files finds such cases by
// counting these names.
QString texture_name(const Json &layer)
{
    return QStringLiteral("mask_") + texture_safe_name(json_text(layer, "name")) + QStringLiteral(".png");
}

// The layers whose final mask file and mask texture no other layer names, with a
// valid opacity: their final mask can be used as it is made. A shared file holds the
// later layer's mask, so those are read back from the files.
std::vector<bool> layers_with_own_files(const Json &layers)
{
    std::map<QString, int> finals, texes;
    for (const Json &l : layers) {
        if (!l.is_object())
            continue;
        ++finals[temp_mask_name(QStringLiteral("grpmask_"), json_text(l, "name"))];
        ++texes[texture_name(l)];
    }
    std::vector<bool> own;
    for (const Json &l : layers) {
        bool ok = l.is_object() &&
                  finals[temp_mask_name(QStringLiteral("grpmask_"), json_text(l, "name"))] == 1 &&
                  texes[texture_name(l)] == 1;
        if (ok) {
            try {
                (void)layer_opacity(l);
            } catch (...) {
                ok = false; // reported where the master alpha is made
            }
        }
        own.push_back(ok);
    }
    return own;
}

// master = max(master, grey scaled by the opacity below 1, floored); both of one size.
void fold_into_master(QImage &master, const QImage &grey, double opacity)
{
    if (opacity >= 1.0) {
        lighten(master, grey);
        return;
    }
    std::array<uchar, 256> lut{};
    for (int p = 0; p < 256; ++p)
        lut[static_cast<size_t>(p)] =
            opacity < 1.0 ? static_cast<uchar>(std::clamp(static_cast<int>(p * opacity), 0, 255)) : uchar(p);
    const int w = master.width();
    // rows by their strides: scanLine() on every row would make the threads contend
    uchar *const bits = master.bits();
    const qsizetype stride = master.bytesPerLine();
    for_each_row_band(master.height(), w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *d = bits + qsizetype(y) * stride;
            const uchar *s = grey.constScanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = std::max(d[x], lut[s[x]]);
        }
    });
}

// Waits for the export's own files; the first failure throws.
void finish_outputs(MemberFileWriter &files)
{
    // The writer is used again after this call: the layer loop waits here in mid-run and then
    // queues further files.
    const QStringList failures = files.finish();
    if (!failures.isEmpty())
        throw Error(u8(failures.first())); // "<path>: cannot write the image <path>: ..."
}

// The base texture as an image; null when the document wrote none.
QImage render_base(ExportDocument &document, const PbrExportOptions &o, const QString &base_png, bool in_memory)
{
    // A null image from either way is no error: the export then uses a res_val square as reference
    // size and writes no cutout.
    if (in_memory)
        return document.render_base_texture(o.roi_rect_data, o.res_val, o.projection_type);
    document.export_base_texture(o.roi_rect_data, o.res_val, base_png, o.projection_type);
    return QFileInfo::exists(base_png) ? read_image(base_png, "base.png") : QImage();
}

// The page with alpha and without cut lines at dpi.
QImage render_full_page(ExportDocument &document, int dpi, const QString &base_png, bool in_memory)
{
    if (in_memory)
        return document.render_page_rgba_image(dpi);
    // The render goes to a helper file beside the base texture, "base.png.full.png", which is
    // removed once its pixels are in memory.
    const QString full = base_png + QStringLiteral(".full.png");
    document.render_page_rgba(dpi, full);
    const QImage img = read_image(full, "the page render");
    QFile::remove(full);
    return img;
}

QString size_text(QSize s)
{
    return QString::number(s.width()) + QStringLiteral("\u00d7") + QString::number(s.height());
}

} // namespace

// Maps the layer loop to the range from 20 to just under 70, below the 75 reported by the next
// step. For i = 1 and n = 4 it is 20 + 12 = 32, with 12.5 cut off. The max keeps n = 0 from
// dividing by zero.
int layer_progress_percent(int i, int n)
{
    return 20 + static_cast<int>(i / static_cast<double>(std::max(1, n)) * 50.0);
}

// Whole kilobytes, rounded down: 2047 bytes give "1 KB" and 1000 bytes give "0 KB".
QString file_size_text(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return QStringLiteral("?");
    return QString::number(info.size() / 1024) + QStringLiteral(" KB");
}

QString export_pbr_scene_v2(ExportDocument &document, Json &layers_data, const PbrExportOptions &o)
{
    const OperationBuffers buffers;
    const Reporter report(o.status_callback);
    const bool cylindrical = is_cylindrical(o.projection_type);

    // 1. Scene folder.
    QString scene = o.scene_dir_override;
    if (scene.isEmpty())
        scene = QDir(o.output_dir)
                    .filePath(QStringLiteral("PBR_") +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    const QString textures = QDir(scene).filePath(QStringLiteral("textures"));
    if (!QDir().mkpath(textures))
        throw Error("cannot create the folder " + u8(textures));
    report(QStringLiteral("Output folder: ") + scene);

    // 2. Base texture, kept in memory and written once (step 8).
    report(QStringLiteral("Rendering base texture\u2026"), 5);
    const QString base_png = textures + QStringLiteral("/base.png");
    const bool in_memory = document.renders_images();
    QImage base = render_base(document, o, base_png, in_memory);

    // 3. Multi-ROI base: the whole page squared over the union of the rectangles.
    const PageSize page = document.page_size();
    const bool multi_base = !o.multi_rois.empty() && !base.isNull();
    if (multi_base) {
        const QImage page_img = to_rgba(
            render_full_page(document, multi_roi_base_dpi(o.res_val, page), base_png, in_memory));
        const SquareCrop sq = multi_roi_square(o.multi_rois, page_img.size());
        if (sq.int_side() > 0)
            base = resize_square_to(square_crop(page_img, o.multi_rois, RasterFill::opaque_black()), o.res_val);
    }

    // 4. Reference size.
    const QSize reference = base.isNull() ? QSize(o.res_val, o.res_val) : base.size();

    // 5. Mask resolution and page canvas.
    const int mask_dpi = export_mask_dpi(o.res_val, page, o.roi_rect_data);
    const GroupMaskSite site = export_mask_site(page_canvas_size(page, mask_dpi));
    const CropSpec crop_spec{o.roi_rect_data, o.multi_rois};

    // 6-7. Final mask per layer. Each is written in the background; a layer whose
    // final mask file and mask texture are its own is folded into the master alpha
    // and its texture written as it is made, the others are read back in 8-9.
    report(QStringLiteral("Generating/verifying masks\u2026"), 20);
    const QString tmp_masks = export_tmp_masks_dir(scene);
    if (!QDir().mkpath(tmp_masks))
        throw Error("cannot create the folder " + u8(tmp_masks));
    if (!layers_data.is_array())
        layers_data = Json::array();
    const int n = static_cast<int>(layers_data.size());
    const std::vector<bool> own = layers_with_own_files(layers_data);
    std::vector<bool> folded(static_cast<size_t>(n), false);
    QImage master = new_raster(reference, QImage::Format_Grayscale8);
    MemberFileWriter member_files(kMemberFilesInFlight);
    MemberFileWriter large_member_files(kLargeMemberFilesInFlight);
    const qint64 large_member_bytes = qint64(site.canvas.width()) * site.canvas.height(); // a quarter of RGBA
    MemberFileWriter output_files(kOutputFilesInFlight);
    std::set<QString> queued;
    const ExportReport member_report = [&report](const QString &m) { report(m); };
    for (int i = 0; i < n; ++i) {
        Json &layer = layers_data[static_cast<size_t>(i)];
        if (!layer.is_object())
            continue;
        const QString name = json_text(layer, "name");
        report(QStringLiteral("Processing layer '") + name + QStringLiteral("'..."),
               layer_progress_percent(i, n));
        const Json group = layer.contains("group") && layer["group"].is_object() ? layer["group"]
                                                                                 : Json::object();
        const Json entries = group.contains("layers") && group["layers"].is_array() ? group["layers"]
                                                                                    : Json::array();

        const QString given = json_text(layer, "mask_path");
        if (queued.count(given) != 0)
            finish_outputs(output_files); // an earlier layer's final mask is read here
        bool reuse = false;
        QSize given_size;
        if (readable_size(given, given_size)) {
            if (entries.empty()) {
                reuse = true;
                report(QStringLiteral("  [INFO] No source layers for '") + name +
                       QStringLiteral("', using existing mask."));
            } else if (given_size.width() == o.res_val && given_size.height() == o.res_val) {
                reuse = true;
                report(QStringLiteral("  [INFO] Mask for '") + name +
                       QStringLiteral("' already matches target resolution (") +
                       QString::number(given_size.width()) + QStringLiteral("x") +
                       QString::number(given_size.height()) + QStringLiteral("), reusing."));
            } else {
                report(QStringLiteral("  [INFO] Regenerating mask for '") + name +
                       QStringLiteral("' to ensure ") + QString::number(o.res_val) + QStringLiteral("x") +
                       QString::number(o.res_val) + QStringLiteral(" quality."));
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
            ExportMemberSource source(document, tmp_masks, mask_dpi, member_report, std::move(layer_names),
                                      in_memory ? &member_files : nullptr);
            source.set_large_files(&large_member_files, large_member_bytes);
            mask = compose_group_mask(members, site, source);
            mask = crop_and_widen(mask, crop_spec, cylindrical);
        } else {
            report(QStringLiteral("  \u2192 using existing mask for '") + name + QStringLiteral("'"));
            mask = to_grey(read_image(given, "the given mask"));
            if (cylindrical)
                mask = widen_cylindrical(mask, RasterFill::zero());
        }

        mask = fit_to(mask, reference);
        const QString final_path = tmp_masks + QLatin1Char('/') +
                                   temp_mask_name(QStringLiteral("grpmask_"), name);
        if (queued.count(final_path) != 0)
            finish_outputs(output_files); // a layer of the same name wrote it before: this one is written last
        queued.insert(final_path);
        layer["mask_path"] = u8(final_path);
        if (own[static_cast<size_t>(i)]) {
            fold_into_master(master, to_grey(mask), layer_opacity(layer));
            // the mask texture is a copy of the final mask file
            output_files.write(mask,
                               QStringList{final_path, textures + QLatin1Char('/') + texture_name(layer)});
            folded[static_cast<size_t>(i)] = true;
        } else {
            output_files.write(mask, final_path);
        }
        report(QStringLiteral("  \u2192 generated final mask pipeline for '") + name + QStringLiteral("': ") +
               size_text(mask.size()));
    }
    QStringList member_failures = member_files.finish();
    member_failures << large_member_files.finish();
    for (const QString &failure : member_failures)
        report(QStringLiteral("  [WARN] could not write mask file ") + failure);

    // 8. Master alpha: the layers not folded yet, from their mask files.
    report(QStringLiteral("Applying master alpha mask to base texture\u2026"), 75);
    // When every mask is folded in already, base.png is encoded while the last masks
    // are written, and written once they are.
    bool only_folded = true;
    for (int i = 0; i < n; ++i)
        only_folded = only_folded && (folded[static_cast<size_t>(i)] ||
                                      json_text(layers_data[static_cast<size_t>(i)], "mask_path").isEmpty());
    QByteArray base_bytes;
    if (only_folded && !base.isNull())
        base_bytes = encode_png_with_alpha(base, fit_to(master, base.size()));
    finish_outputs(output_files);
    for (int i = 0; i < n; ++i) {
        const Json &layer = layers_data[static_cast<size_t>(i)];
        const QString path = json_text(layer, "mask_path");
        if (folded[static_cast<size_t>(i)] || path.isEmpty() || !QFileInfo::exists(path))
            continue;
        fold_into_master(master, fit_to(to_grey(read_image(path, "a layer mask")), reference),
                         layer_opacity(layer));
    }
    if (!base.isNull()) {
        if (base_bytes.isEmpty())
            write_png_file_with_alpha(base, fit_to(master, base.size()), base_png);
        else
            write_png_bytes(base_bytes, base_png);
        if (multi_base)
            report(QStringLiteral("  \u2192 base.png (") + file_size_text(base_png) + QStringLiteral(")"));
        report(QStringLiteral("  \u2192 base.png converted to RGBA cutout (") + file_size_text(base_png) +
               QStringLiteral(")"));
    }

    // 9. Mask textures: the full-strength masks.
    for (int i = 0; i < n; ++i) {
        Json &layer = layers_data[static_cast<size_t>(i)];
        const QString path = json_text(layer, "mask_path");
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        const QString tex = texture_name(layer);
        if (!folded[static_cast<size_t>(i)])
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
                report(QStringLiteral("  \u2192 source.obj written with ") +
                       QString::number(o.mesh_data.uvs.size()) + QStringLiteral(" Unwrap UVs"));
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
        // The copy and the bakes keep the model's "mtllib", whose file is not exported.
        if (QFileInfo::exists(source_obj) && !same_file(source_obj, model))
            drop_material_libraries(source_obj);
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
                   QStringLiteral(" extra group(s): [") + quoted.join(QStringLiteral(", ")) +
                   QStringLiteral("])"));
        }
    }

    // 13. Geometry-only USDA.
    if (QFileInfo::exists(source_obj) &&
        _write_geo_usda(source_obj, QDir(scene).filePath(QStringLiteral("source_geo.usda")),
                        QStringLiteral("mesh_0")))
        report(QStringLiteral("  \u2192 source_geo.usda (clean Mesh, no Points)"));
    if (extras_written && _write_geo_usda(extras_obj, QDir(scene).filePath(QStringLiteral("extras_geo.usda")),
                                          QStringLiteral("mesh_0")))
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
    build_materialx_layered(QDir(scene).filePath(QStringLiteral("Label_Shader.mtlx")), base_material,
                            layers_data, QStringLiteral("./textures"));
    report(QStringLiteral("  \u2192 Label_Shader.mtlx (Houdini/Maya/C4D/Max)"));
    build_shader_recipe_json(QDir(scene).filePath(QStringLiteral("Label_Recipe.json")), base_material,
                             layers_data, QStringLiteral("./textures"), o.projection_type, o.asset_name,
                             o.selected_groups.value_or(QStringList()), extra_groups);
    report(QStringLiteral("  \u2192 Label_Recipe.json generated for Blender bridge"));

    // 17.
    report(QStringLiteral("\u2705 PBR v2 export done \u2192 ") + scene);
    return scene;
}

} // namespace zentile
