#include "core/export/export_adapter.h"

#include "core/project/product_record.h"
#include "core/raster/safe_names.h"
#include "core/util/text.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <set>

namespace zentile {

namespace {

double number_or(const Json &entry, const char *key, double fallback)
{
    if (!entry.is_object())
        return fallback;
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number())
        return fallback;
    return it->get<double>();
}

int truncated(const Json &v)
{
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return 0;
    return static_cast<int>(std::trunc(d));
}

bool is_colour(const Json &v)
{
    if (v.is_array())
        return v.size() >= 3 && v[0].is_number() && v[1].is_number() && v[2].is_number();
    return v.is_object() && v.contains("r") && v.contains("g") && v.contains("b") && v["r"].is_number() &&
           v["g"].is_number() && v["b"].is_number();
}

Json default_layer_entry(const Json &group)
{
    Json e = Json::object();
    e["mask_path"] = nullptr;
    e["enabled"] = true;
    e["metallic"] = 0.0;
    e["roughness"] = 0.2;
    e["diffuse"] = Json::array({200, 200, 200});
    e["opacity"] = 1.0;
    e["group"] = group;
    return e;
}

Json default_base_entry(const QString &base_texture_path)
{
    Json e = Json::object();
    e["mask_path"] = base_texture_path.isEmpty() ? Json(nullptr) : Json(u8(base_texture_path));
    e["enabled"] = true;
    e["metallic"] = 0.0;
    e["roughness"] = 0.2;
    e["diffuse"] = Json::array({40, 40, 40});
    e["group"] = nullptr;
    return e;
}

bool entry_enabled(const Json &entry)
{
    if (!entry.is_object())
        return true;
    auto it = entry.find("enabled");
    return it == entry.end() || !it->is_boolean() || it->get<bool>();
}

} // namespace

Json diffuse_rgb(const Json &diffuse, std::array<int, 3> fallback)
{
    if (is_colour(diffuse)) {
        if (diffuse.is_array())
            return Json::array({truncated(diffuse[0]), truncated(diffuse[1]), truncated(diffuse[2])});
        return Json::array({truncated(diffuse["r"]), truncated(diffuse["g"]), truncated(diffuse["b"])});
    }
    return Json::array({fallback[0], fallback[1], fallback[2]});
}

Json export_layer_record(const QString &key, const Json &entry)
{
    Json r = Json::object();
    r["name"] = u8(key);
    const QString mask = entry.is_object() ? record_text(entry, "mask_path") : QString();
    r["mask_path"] = mask.isEmpty() ? Json(nullptr) : Json(u8(mask));
    r["metallic"] = number_or(entry, "metallic", 0.0);
    r["roughness"] = number_or(entry, "roughness", 0.2);
    r["opacity"] = number_or(entry, "opacity", 1.0);
    r["diffuse_rgb"] = diffuse_rgb(entry.is_object() && entry.contains("diffuse") ? entry["diffuse"] : Json(),
                                   {200, 200, 200});
    if (entry.is_object() && entry.contains("group"))
        r["group"] = entry["group"];
    else
        r["group"] = Json::object();
    return r;
}

Json base_material_record(const Json &base_entry)
{
    Json m = Json::object();
    m["metallic"] = number_or(base_entry, "metallic", 0.0);
    m["roughness"] = number_or(base_entry, "roughness", 0.2);
    m["diffuse_rgb"] =
        diffuse_rgb(base_entry.is_object() && base_entry.contains("diffuse") ? base_entry["diffuse"] : Json(),
                    {40, 40, 40});
    return m;
}

Json materials_with_triples(const Json &layers)
{
    if (!layers.is_object())
        return Json::object();
    Json out = layers;
    for (auto &entry : out) {
        if (!entry.is_object())
            continue;
        auto it = entry.find("diffuse");
        if (it != entry.end() && is_colour(*it))
            *it = diffuse_rgb(*it, {200, 200, 200});
    }
    return out;
}

Json saved_product_materials(const Record &product, const QString &base_texture_path)
{
    Json mats = record_shader_materials(product).value_or(Json::object());
    for (const Json &group : record_shader_groups(product)) {
        const std::string name = group.is_object() ? u8(record_text(group, "name")) : std::string();
        auto it = mats.find(name);
        if (it == mats.end() || !it->is_object())
            mats[name] = default_layer_entry(group);
        else
            (*it)["group"] = group;
    }
    if (!mats.contains(kBaseLayerKey))
        mats[kBaseLayerKey] = default_base_entry(base_texture_path);
    return mats;
}

Json export_layers(const Json &materials)
{
    Json out = Json::array();
    if (!materials.is_object())
        return out;
    for (auto it = materials.begin(); it != materials.end(); ++it) {
        if (it.key() == kBaseLayerKey || !entry_enabled(it.value()))
            continue;
        out.push_back(export_layer_record(qs(it.key()), it.value()));
    }
    return out;
}

ProductExport product_export(const Record &product, int index, const StudioExportContext &ctx,
                             const QString &batch_dir, const QString &folder_name)
{
    ProductExport job;
    job.asset_name = record_export_name(product, index);
    job.folder_name = folder_name;
    PbrExportOptions &o = job.options;

    const bool current = index == ctx.current_index;
    const Json materials = current ? materials_with_triples(ctx.live_layers)
                                   : saved_product_materials(product, ctx.base_texture_path);
    job.layers_for_export = export_layers(materials);
    o.base_material = base_material_record(materials.contains(kBaseLayerKey) ? materials[kBaseLayerKey]
                                                                             : Json());

    if (product.is_object() && product.contains("roi")) {
        if (const auto roi = record_roi(product))
            o.roi_rect_data = NormRect{(*roi)[0], (*roi)[1], (*roi)[2], (*roi)[3]};
    } else {
        o.roi_rect_data = ctx.studio_roi;
    }

    if (current) {
        o.mesh_data = ctx.live_mesh;
    } else if (auto cached = record_mesh_data(product); cached && !cached->points.empty()) {
        o.mesh_data = std::move(*cached);
    }

    const Json params = record_projection_params(product).value_or(Json::object());
    o.projection_params = params;
    o.projection_type = record_projection_type(product);
    o.uv_source_mode = record_uv_source_mode(product, ctx.studio_uv_mode);
    o.obj_source_path = record_text(product, "obj_path");
    o.selected_groups = record_text_list(product, "selected_groups");
    o.res_val = ctx.resolution;
    o.dcc_target = ctx.dcc_target;
    o.output_dir = QFileInfo(batch_dir).absolutePath();
    o.scene_dir_override = QDir(batch_dir).filePath(folder_name);
    o.asset_name = job.asset_name;
    return job;
}

QStringList unique_export_folders(const QStringList &export_names)
{
    QStringList out;
    std::set<QString> taken;
    for (const QString &name : export_names) {
        const QString safe = export_safe_name(name);
        QString folder = safe;
        for (int n = 2; taken.count(folder.toLower()); ++n)
            folder = safe + QStringLiteral("_") + QString::number(n);
        taken.insert(folder.toLower());
        out << folder;
    }
    return out;
}

std::vector<ProductExport> build_product_exports(const RecordList &products, const StudioExportContext &ctx,
                                                 const QString &batch_dir)
{
    QStringList names;
    for (size_t i = 0; i < products.size(); ++i)
        names << record_export_name(products[i] ? *products[i] : Record::object(), static_cast<int>(i));
    const QStringList folders = unique_export_folders(names);
    std::vector<ProductExport> jobs;
    jobs.reserve(products.size());
    for (size_t i = 0; i < products.size(); ++i)
        jobs.push_back(product_export(products[i] ? *products[i] : Record::object(), static_cast<int>(i), ctx,
                                      batch_dir, folders[static_cast<int>(i)]));
    return jobs;
}

} // namespace zentile
