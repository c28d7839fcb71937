#include "core/export/material_writers.h"

#include "core/raster/safe_names.h"

#include "core/util/text_output.h"
#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <cmath>
#include <set>

namespace zentile {

namespace {

// The layers that have a final mask, with their texture file name.
struct MaskedLayer
{
    const Json *record;
    QString tex_name;
};

std::vector<MaskedLayer> masked_layers(const Json &export_layers)
{
    std::vector<MaskedLayer> out;
    if (export_layers.is_null())
        return out;
    if (!export_layers.is_array())
        throw Error("export layers are not a list");
    for (const Json &layer : export_layers) {
        if (!layer.is_object())
            throw Error("an export layer is not a record");
        const auto it = layer.find("_tex_name");
        if (it == layer.end() || it->is_null())
            continue;
        if (!it->is_string())
            throw Error("a layer's texture name is not a text");
        if (it->get<std::string>().empty())
            continue;
        out.push_back({&layer, qs(it->get<std::string>())});
    }
    return out;
}

QString layer_name(const Json &layer)
{
    const auto it = layer.find("name");
    if (it == layer.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw Error("a layer name is not a text");
    return qs(it->get<std::string>());
}

std::string fixed4(double x)
{
    return format_fixed(x, 4);
}

std::string colour_text(const std::array<double, 3> &rgb)
{
    return fixed4(rgb[0] / 255.0) + ", " + fixed4(rgb[1] / 255.0) + ", " + fixed4(rgb[2] / 255.0);
}

bool is_xml_char(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void append_utf8(std::string &out, char32_t c)
{
    out += u8(from_code_points(std::u32string(1, c)));
}

Json linear_colour(const std::array<double, 3> &rgb)
{
    return Json::array({linear_from_srgb8(rgb[0]), linear_from_srgb8(rgb[1]), linear_from_srgb8(rgb[2])});
}

Json name_list(const QStringList &names)
{
    Json out = Json::array();
    for (const QString &n : names)
        out.push_back(u8(n));
    return out;
}

} // namespace

double material_value(const Json &record, const char *key, double fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return fallback;
    if (!it->is_number())
        throw Error(std::string("material value ") + key + " is not a number");
    return it->get<double>();
}

std::array<double, 3> material_rgb(const Json &record)
{
    if (!record.is_object())
        return {200.0, 200.0, 200.0};
    const auto it = record.find("diffuse_rgb");
    if (it == record.end() || it->is_null())
        return {200.0, 200.0, 200.0};
    if (!it->is_array() || it->size() != 3)
        throw Error("diffuse_rgb is not three components");
    std::array<double, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        if (!(*it)[i].is_number())
            throw Error("diffuse_rgb holds a value that is not a number");
        rgb[i] = (*it)[i].get<double>();
    }
    return rgb;
}

double linear_from_srgb8(double c)
{
    const double s = c / 255.0;
    const double lin = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    return py_round(lin, 6);
}

std::vector<std::string> materialx_layer_stems(const std::vector<QString> &names)
{
    std::vector<std::string> stems;
    std::set<QString> used;
    for (const QString &name : names) {
        const QString stem = unique_suffixed(texture_safe_name(name),
                                             [&used](const QString &s) { return used.count(s) > 0; });
        used.insert(stem);
        stems.push_back(u8(stem));
    }
    return stems;
}

std::string xml_attribute_text(const QString &text)
{
    std::string out;
    for (const char32_t c : code_points(text)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            if (is_xml_char(c))
                append_utf8(out, c);
            else
                out += '_';
        }
    }
    return out;
}

std::string xml_comment_text(const QString &text)
{
    std::string out;
    for (const char32_t c : code_points(text)) {
        if (c == '-' && !out.empty() && out.back() == '-')
            out += ' ';
        if (c < 0x20 || !is_xml_char(c))
            out += '_';
        else
            append_utf8(out, c);
    }
    return out;
}

void build_materialx_layered(const QString &output_path, const Json &base_material, const Json &export_layers,
                             const QString &texture_prefix)
{
    const std::vector<MaskedLayer> layers = masked_layers(export_layers);
    std::vector<QString> names;
    for (const auto &layer : layers)
        names.push_back(layer_name(*layer.record));
    const std::vector<std::string> stems = materialx_layer_stems(names);
    const std::string prefix = xml_attribute_text(texture_prefix);

    std::vector<std::string> l;
    l.emplace_back("<?xml version=\"1.0\"?>");
    l.emplace_back("<materialx version=\"1.38\" cms=\"\" colorspace=\"lin_rec709\">");
    l.emplace_back();
    l.emplace_back("  <!-- UV: reads primvars:st (index 0) from the mesh -->");
    l.emplace_back("  <texcoord name=\"UV_texcoord\" type=\"vector2\">");
    l.emplace_back("    <input name=\"index\" type=\"integer\" value=\"0\" />");
    l.emplace_back("  </texcoord>");
    l.emplace_back();
    l.emplace_back("  <!-- UV correction -->");
    l.emplace_back("  <multiply name=\"UV_Corrected\" type=\"vector2\">");
    l.emplace_back("    <input name=\"in1\" type=\"vector2\" nodename=\"UV_texcoord\" />");
    l.emplace_back("    <input name=\"in2\" type=\"vector2\" value=\"1.0000, 1.0000\" />");
    l.emplace_back("  </multiply>");
    l.emplace_back();
    l.emplace_back("  <!-- Base texture (RGBA product photo) -->");
    l.emplace_back("  <image name=\"Tex_BaseColor\" type=\"color3\">");
    l.push_back("    <input name=\"file\" type=\"filename\" value=\"" + prefix +
                "/base.png\" colorspace=\"srgb_texture\" />");
    l.emplace_back("    <input name=\"texcoord\" type=\"vector2\" nodename=\"UV_Corrected\" />");
    l.emplace_back("    <input name=\"uaddressmode\" type=\"string\" value=\"clamp\" />");
    l.emplace_back("    <input name=\"vaddressmode\" type=\"string\" value=\"clamp\" />");
    l.emplace_back("  </image>");
    l.emplace_back();
    l.emplace_back("  <!-- Base Standard Surface -->");
    l.emplace_back("  <standard_surface name=\"Base_color\" type=\"surfaceshader\">");
    l.push_back("    <input name=\"base_color\" type=\"color3\" value=\"" +
                colour_text(material_rgb(base_material)) + "\" />");
    l.push_back("    <input name=\"metalness\"          type=\"float\" value=\"" +
                fixed4(material_value(base_material, "metallic", 0.0)) + "\" />");
    l.push_back("    <input name=\"specular_roughness\" type=\"float\" value=\"" +
                fixed4(material_value(base_material, "roughness", 0.9)) + "\" />");
    l.emplace_back("  </standard_surface>");

    std::string previous = "Base_color";
    for (size_t i = 0; i < layers.size(); ++i) {
        const Json &layer = *layers[i].record;
        const std::string &n = stems[i];
        l.emplace_back();
        l.push_back("  <!-- \xE2\x94\x80\xE2\x94\x80 Layer: " + xml_comment_text(names[i]) +
                    " \xE2\x94\x80\xE2\x94\x80 -->");
        l.push_back("  <image name=\"Mask_" + n + "\" type=\"float\">");
        l.push_back("    <input name=\"file\" type=\"filename\" value=\"" + prefix + "/" +
                    xml_attribute_text(layers[i].tex_name) + "\" colorspace=\"raw\" />");
        l.emplace_back("    <input name=\"texcoord\" type=\"vector2\" nodename=\"UV_Corrected\" />");
        l.emplace_back("    <input name=\"uaddressmode\" type=\"string\" value=\"clamp\" />");
        l.emplace_back("    <input name=\"vaddressmode\" type=\"string\" value=\"clamp\" />");
        l.emplace_back("  </image>");
        l.emplace_back();
        l.push_back("  <standard_surface name=\"Shader_" + n + "\" type=\"surfaceshader\">");
        l.emplace_back("    <input name=\"base_color\"         type=\"color3\" nodename=\"Tex_BaseColor\" />");
        l.push_back("    <input name=\"metalness\"          type=\"float\"  value=\"" +
                    fixed4(material_value(layer, "metallic", 0.0)) + "\" />");
        l.push_back("    <input name=\"specular_roughness\" type=\"float\"  value=\"" +
                    fixed4(material_value(layer, "roughness", 0.2)) + "\" />");
        l.emplace_back("  </standard_surface>");
        l.emplace_back();
        l.emplace_back("  <!-- mix: mask=1 \xE2\x86\x92 layer visible (fg), mask=0 \xE2\x86\x92 "
                       "previous shader visible (bg) -->");
        l.push_back("  <mix name=\"Mix_" + n + "\" type=\"surfaceshader\">");
        l.push_back("    <input name=\"fg\"  type=\"surfaceshader\" nodename=\"Shader_" + n + "\" />");
        l.push_back("    <input name=\"bg\"  type=\"surfaceshader\" nodename=\"" + previous + "\" />");
        l.push_back("    <input name=\"mix\" type=\"float\"         nodename=\"Mask_" + n + "\" />");
        l.emplace_back("  </mix>");
        previous = "Mix_" + n;
    }
    l.emplace_back();
    l.emplace_back("  <!-- Final surface material -->");
    l.emplace_back("  <surfacematerial name=\"Zentile_Material\" type=\"material\">");
    l.push_back("    <input name=\"surfaceshader\" type=\"surfaceshader\" nodename=\"" + previous + "\" />");
    l.emplace_back("  </surfacematerial>");
    l.emplace_back();
    l.emplace_back("</materialx>");
    write_file_atomic(output_path, join_lines(l, platform_line_separator(), false));
}

void build_shader_recipe_json(const QString &output_path, const Json &base_material, const Json &export_layers,
                              const QString &texture_prefix, const QString &projection_type,
                              const QString &product_name, const QStringList &selected_groups,
                              const QStringList &extra_groups)
{
    const std::string prefix = u8(texture_prefix);
    Json recipe = Json::object();
    recipe["version"] = "1.3";
    recipe["name"] = u8(product_name);
    recipe["projection_type"] = u8(projection_type);
    recipe["uv_correction"] = Json::object();
    recipe["uv_correction"]["location"] = Json::array({0.0, 0.0, 0.0});
    recipe["uv_correction"]["scale"] = Json::array({1.0, 1.0, 1.0});
    recipe["uv_bounds"] = nullptr;
    recipe["selected_groups"] = name_list(selected_groups);
    recipe["extra_groups"] = name_list(extra_groups);
    Json base = Json::object();
    base["texture"] = prefix + "/base.png";
    base["metallic"] = material_value(base_material, "metallic", 0.0);
    base["roughness"] = material_value(base_material, "roughness", 0.9);
    base["color"] = linear_colour(material_rgb(base_material));
    recipe["base_material"] = std::move(base);
    Json layers = Json::array();
    for (const MaskedLayer &m : masked_layers(export_layers)) {
        const Json &layer = *m.record;
        Json entry = Json::object();
        entry["name"] = u8(layer_name(layer));
        entry["mask"] = prefix + "/" + u8(m.tex_name);
        entry["metallic"] = material_value(layer, "metallic", 0.0);
        entry["roughness"] = material_value(layer, "roughness", 0.2);
        entry["opacity"] = material_value(layer, "opacity", 1.0);
        entry["color"] = linear_colour(material_rgb(layer));
        layers.push_back(std::move(entry));
    }
    recipe["layers"] = std::move(layers);

    JsonFormat fmt;
    fmt.indent = 4;
    fmt.ensure_ascii = true;
    const std::string text = json_dumps_platform_breaks(recipe, fmt);
    write_file_atomic(output_path, text);
}

} // namespace zentile
