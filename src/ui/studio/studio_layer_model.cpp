#include "ui/studio/studio_layer_model.h"

#include "core/util/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zentile {

namespace {

int channel_of(const Json &v)
{
    const double d = v.get<double>();
    if (!std::isfinite(d))
        return 0;
    // int() truncation toward zero, then the 8-bit range
    return std::clamp(static_cast<int>(std::trunc(std::clamp(d, -1.0e6, 1.0e6))), 0, 255);
}

// Reflection and coating are not written here; layer_values reads them as 0.5 and 0.0 until
// write_values stores them.
Json new_mask_entry(const Json &mask_path, const Json &group)
{
    Json e = Json::object();
    e["mask_path"] = mask_path;
    e["enabled"] = true;
    e["diffuse"] = Json::array({200, 200, 200});
    e["metallic"] = 0.0;
    e["roughness"] = 0.2;
    e["opacity"] = 1.0;
    e["group"] = group;
    return e;
}

// An empty path is stored as null, which layer_mask_path reads back as an empty string.
Json path_or_none(const QString &path)
{
    return path.isEmpty() ? Json() : Json(u8(path));
}

// Leaves enabled, mask_path and group as they are, so editing a material cannot detach its mask.
void write_values(Json &e, const LayerValues &v)
{
    e["diffuse"] = json_from_color(v.diffuse);
    e["metallic"] = v.metallic;
    e["roughness"] = v.roughness;
    e["reflection"] = v.reflection;
    e["coating"] = v.coating;
    e["opacity"] = v.opacity;
}

} // namespace

double layer_number(const Json &entry, const char *key, double def)
{
    if (!entry.is_object())
        return def;
    const auto it = entry.find(key);
    return (it != entry.end() && it->is_number()) ? it->get<double>() : def;
}

QColor color_from_json(const Json &value, QColor def)
{
    if (!value.is_array() || value.size() < 3)
        return def;
    // All three are checked before one is converted, so [10, "x", 30] gives def as a whole.
    // Elements after the third are ignored.
    for (int i = 0; i < 3; ++i)
        if (!value[static_cast<std::size_t>(i)].is_number())
            return def;
    return QColor(channel_of(value[0]), channel_of(value[1]), channel_of(value[2]));
}

QColor layer_color(const Json &entry, const char *key, QColor def)
{
    if (!entry.is_object() || !entry.contains(key))
        return def;
    return color_from_json(entry[key], def);
}

Json json_from_color(const QColor &c)
{
    return Json::array({c.red(), c.green(), c.blue()});
}

bool layer_enabled(const Json &entry)
{
    if (!entry.is_object())
        return true;
    const auto it = entry.find("enabled");
    // Only an explicit false disables a layer; null, 0 or a string counts as enabled.
    return it == entry.end() || !it->is_boolean() || it->get<bool>();
}

QString layer_mask_path(const Json &entry)
{
    if (!entry.is_object())
        return {};
    const auto it = entry.find("mask_path");
    return (it != entry.end() && it->is_string()) ? qs(it->get<std::string>()) : QString();
}

LayerValues layer_values(const Json &entry)
{
    LayerValues v;
    v.diffuse = layer_color(entry, "diffuse", QColor(200, 200, 200));
    v.metallic = layer_number(entry, "metallic", 0.0);
    v.roughness = layer_number(entry, "roughness", 0.2);
    v.reflection = layer_number(entry, "reflection", 0.5);
    v.coating = layer_number(entry, "coating", 0.0);
    v.opacity = layer_number(entry, "opacity", 1.0);
    return v;
}

QString layer_display_name(const QString &key)
{
    return key == kBaseLayerId ? kBaseLayerName : key;
}

QString layer_key_of(const QString &display_name)
{
    return display_name == kBaseLayerName ? kBaseLayerId : display_name;
}

void StudioLayerModel::clear()
{
    _layer_data = Json::object();
    _layers_order.clear();
}

bool StudioLayerModel::has(const QString &key) const
{
    return _layer_data.contains(u8(key));
}

Json *StudioLayerModel::entry(const QString &key)
{
    const auto it = _layer_data.find(u8(key));
    return it == _layer_data.end() ? nullptr : &*it;
}

const Json *StudioLayerModel::entry(const QString &key) const
{
    const auto it = _layer_data.find(u8(key));
    return it == _layer_data.end() ? nullptr : &*it;
}

void StudioLayerModel::set_entry(const QString &key, Json entry)
{
    _layer_data[u8(key)] = std::move(entry);
}

void StudioLayerModel::remove(const QString &key)
{
    _layers_order.removeAll(key);
    _layer_data.erase(u8(key));
}

void StudioLayerModel::load_saved(const Json &shader_materials)
{
    clear();
    if (!shader_materials.is_object())
        return;
    _layer_data = materials_with_triples(shader_materials);
}

Json StudioLayerModel::saved_copy() const
{
    return materials_with_triples(_layer_data);
}

QStringList StudioLayerModel::set_groups(const Json &groups_data, const std::map<QString, QString> &mask_paths,
                                         const QString &base_texture_path)
{
    QStringList group_names;
    if (groups_data.is_array()) {
        for (const Json &g : groups_data)
            if (g.is_object() && g.contains("name") && g["name"].is_string())
                group_names << qs(g["name"].get<std::string>());
    }

    QStringList removed;
    const QStringList shown = _layers_order;
    for (const QString &key : shown) {
        if (key != kBaseLayerId && !group_names.contains(key)) {
            remove(key);
            removed << key;
        }
    }

    if (groups_data.is_array()) {
        for (const Json &g : groups_data) {
            if (!g.is_object() || !g.contains("name") || !g["name"].is_string())
                continue;
            const QString name = qs(g["name"].get<std::string>());
            const auto found = mask_paths.find(name);
            const bool has_path = found != mask_paths.end() && !found->second.isEmpty();
            Json *e = entry(name);
            if (!e) {
                _layer_data[u8(name)] = new_mask_entry(has_path ? path_or_none(found->second) : Json(), g);
            } else {
                if (!e->is_object())
                    *e = Json::object();
                if (has_path)
                    (*e)["mask_path"] = u8(found->second);
                (*e)["group"] = g;
            }
            if (!_layers_order.contains(name))
                _layers_order.prepend(name);
        }
    }

    if (!has(kBaseLayerId)) {
        Json base = new_mask_entry(path_or_none(base_texture_path), Json());
        base["diffuse"] = Json::array({40, 40, 40});
        _layer_data[u8(kBaseLayerId)] = base;
    }
    if (!_layers_order.contains(kBaseLayerId))
        _layers_order.append(kBaseLayerId);
    if (!base_texture_path.isEmpty())
        (*entry(kBaseLayerId))["mask_path"] = u8(base_texture_path);
    return removed;
}

bool StudioLayerModel::_move(const QString &key, int step)
{
    QStringList movable = _layers_order;
    movable.removeAll(kBaseLayerId);
    const auto i = movable.indexOf(key);
    const auto j = i + step;
    if (i < 0 || j < 0 || j >= movable.size())
        return false;
    movable.swapItemsAt(i, j);
    const bool had_base = _layers_order.contains(kBaseLayerId);
    _layers_order = movable;
    if (had_base)
        _layers_order.append(kBaseLayerId);
    return true;
}

bool StudioLayerModel::move_up(const QString &key)
{
    return _move(key, -1);
}

bool StudioLayerModel::move_down(const QString &key)
{
    return _move(key, +1);
}

bool StudioLayerModel::apply_values(const QString &key, const LayerValues &v)
{
    Json *e = entry(key);
    if (!e)
        return false;
    if (!e->is_object())
        *e = Json::object();
    write_values(*e, v);
    return true;
}

void StudioLayerModel::sync_values_into(Record &product, const QString &key, const LayerValues &v)
{
    if (!product.is_object())
        return;
    // Indexing creates a missing key as null, which the next test turns into a map. The entry
    // below is handled the same way.
    Json &materials = product["shader_materials"];
    if (!materials.is_object())
        materials = Json::object();
    Json &e = materials[u8(key)];
    if (!e.is_object()) {
        e = Json::object();
        e["enabled"] = true;
        e["diffuse"] = Json::array({200, 200, 200});
        e["metallic"] = 0.0;
        e["roughness"] = 0.2;
        e["opacity"] = 1.0;
        e["mask_path"] = nullptr;
        e["group"] = nullptr;
    }
    // Overwrites the colour, metallic, roughness and opacity defaults just set, so a new entry
    // keeps only enabled and the null mask and group from them. An existing entry keeps its own.
    write_values(e, v);
}

} // namespace zentile
