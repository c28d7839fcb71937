#pragma once
// The layered material for DCC applications: the MaterialX document and the JSON
// recipe that the import scripts read.

#include "core/util/json_writer.h"

#include <QString>
#include <QStringList>

#include <array>
#include <string>
#include <vector>

namespace zentile {

// record[key] as a real: fallback when absent or null. Throws zentile::Error when it
// is not a number.
[[nodiscard]] double material_value(const Json &record, const char *key, double fallback);
// record["diffuse_rgb"] as three components 0..255, (200, 200, 200) when absent.
// Throws zentile::Error when it is not three numbers.
[[nodiscard]] std::array<double, 3> material_rgb(const Json &record);

// sRGB component 0..255 decoded to linear light (IEC 61966-2-1), rounded to 6 decimals.
[[nodiscard]] double linear_from_srgb8(double c);

// Node-name stems for the layers, in order: the texture-safe names (characters other
// than ASCII letters, digits and "_" become "_", one per character), a repeated stem
// made unique by unique_suffixed ("_2", "_3", ...).
[[nodiscard]] std::vector<std::string> materialx_layer_stems(const std::vector<QString> &names);

// Text for an XML attribute value: & < > " ' escaped, control characters replaced.
[[nodiscard]] std::string xml_attribute_text(const QString &text);
// Text for an XML comment: control characters replaced and no "--" left.
[[nodiscard]] std::string xml_comment_text(const QString &text);

// Writes the MaterialX document: base shader, then one masked layer mixed over the
// previous shader per layer with a `_tex_name`. export_layers is a list of layer
// records. Throws zentile::Error when writing fails (an old file stays) or a value
// has the wrong type. Any thread.
void build_materialx_layered(const QString &output_path, const Json &base_material, const Json &export_layers,
                             const QString &texture_prefix);

// Writes the JSON recipe (indent 4, ASCII only, no final line break). Throws
// zentile::Error as build_materialx_layered does. Any thread.
void build_shader_recipe_json(const QString &output_path, const Json &base_material, const Json &export_layers,
                              const QString &texture_prefix, const QString &projection_type,
                              const QString &product_name, const QStringList &selected_groups,
                              const QStringList &extra_groups);

} // namespace zentile
