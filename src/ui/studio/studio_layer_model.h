#pragma once
// The shader studio's layered material of the current product, without widgets:
// the entries keyed by group name or "__base__" (insertion order = export order),
// the display order of the rows, the reconciliation with the product's groups,
// row moves, the saved form under "shader_materials" and the copy of edited values
// into other products. GUI thread.

#include "core/export/export_adapter.h"
#include "core/util/records.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>

namespace zentile {

// The base entry's key as text.
inline const QString kBaseLayerId = QString::fromLatin1(kBaseLayerKey);
inline const QString kBaseLayerName = QStringLiteral("Base Color (fond)");

// The six values the material panel edits.
struct LayerValues
{
    QColor diffuse{200, 200, 200};
    double metallic = 0.0;
    double roughness = 0.2;
    double reflection = 0.5;
    double coating = 0.0;
    double opacity = 1.0;
};

// A number of the entry, or def when absent, null or not a number.
[[nodiscard]] double layer_number(const Json &entry, const char *key, double def);
// A colour from a list of at least three numbers (truncated to integers, clamped to
// 0..255), else def.
[[nodiscard]] QColor color_from_json(const Json &value, QColor def);
[[nodiscard]] QColor layer_color(const Json &entry, const char *key, QColor def);
[[nodiscard]] Json json_from_color(const QColor &c);
// `enabled`, true when absent.
[[nodiscard]] bool layer_enabled(const Json &entry);
// `mask_path` as text, empty when absent or none.
[[nodiscard]] QString layer_mask_path(const Json &entry);
// The value set of an entry with the readers' defaults (diffuse (200, 200, 200)).
[[nodiscard]] LayerValues layer_values(const Json &entry);

// The row's display name of a key, and back.
[[nodiscard]] QString layer_display_name(const QString &key);
[[nodiscard]] QString layer_key_of(const QString &display_name);

class StudioLayerModel
{
public:
    // Empties the entries and the display order.
    void clear();

    [[nodiscard]] bool has(const QString &key) const;
    // The entry of key, or null when there is none.
    [[nodiscard]] Json *entry(const QString &key);
    [[nodiscard]] const Json *entry(const QString &key) const;
    // Removes the key's entry and its place in the display order.
    void remove(const QString &key);

    // Replaces the model by a deep copy of saved materials (a map key -> entry);
    // a `diffuse` list of at least three numbers becomes an integer triple. The
    // display order is emptied (rows come from set_groups). Not a map: empty model.
    void load_saved(const Json &shader_materials);
    // A copy of the entries with every colour as an [r, g, b] integer triple.
    [[nodiscard]] Json saved_copy() const;

    // Brings the layers in line with the groups (records with `name`), in list
    // order: display keys that are neither the base nor a group go, with their
    // entries; entries without a row stay; a group without an entry gets the new
    // mask layer defaults and a row at the top; the base entry and its row (last)
    // are created when missing and take base_texture_path when it is not empty.
    // mask_paths maps group names to known mask paths. Returns the keys whose rows
    // were removed.
    QStringList set_groups(const Json &groups_data, const std::map<QString, QString> &mask_paths,
                           const QString &base_texture_path);

    // Moves a mask layer one row up or down; false (nothing changed) for the base,
    // an unknown key, or the first / last mask row. Only the display order changes.
    bool move_up(const QString &key);
    bool move_down(const QString &key);

    // Writes the six values into the key's entry (false without an entry).
    bool apply_values(const QString &key, const LayerValues &v);

    // Copies the values of key into another product's "shader_materials" (created
    // when absent), creating the entry with the new-entry defaults, no group and no
    // mask when the product has none under that key.
    static void sync_values_into(Record &product, const QString &key, const LayerValues &v);

    // key -> entry. Keys are group names or "__base__".
    [[nodiscard]] const Json &layer_data() const { return _layer_data; }
    // Adds or replaces the key's entry; the display order is left as it is.
    void set_entry(const QString &key, Json entry);
    // Keys with a row, top row first; "__base__" is always last when present.
    [[nodiscard]] const QStringList &layers_order() const { return _layers_order; }
    void set_layers_order(QStringList order) { _layers_order = std::move(order); }

private:
    bool _move(const QString &key, int step);

    Json _layer_data = Json::object();
    QStringList _layers_order;
};

} // namespace zentile
