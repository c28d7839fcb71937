#pragma once
// Product records: one ordered map per 3D product, shared by reference between the
// main window and the tabs; their ids, their stored (file) form and the values
// each reader takes for an absent key.

#include "core/geometry/mesh.h"
#include "core/util/records.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zentile {

// The id of a product added on the project tab: the name upper-cased (full case
// mapping, "straße" -> "STRASSE"), then every code point that is not a letter or
// digit of any script replaced by "_" (an emoji becomes one "_").
[[nodiscard]] QString product_id_from_name(const QString &name);

// product_id_from_name(name), made unique against the ids already in `list` by a
// suffix "_2", "_3", ... so that a removal by id drops exactly one record.
[[nodiscard]] QString unique_product_id(const QString &name, const RecordList &list);

// A fresh random UUID (version 4) in its 36-character lower-case text form: the
// id of a duplicated variant.
[[nodiscard]] QString new_variant_id();

// A new record with the five keys of creation, in this order: id, name, obj_path,
// all_groups, selected_groups (a copy of all_groups).
[[nodiscard]] RecordPtr make_product_record(const QString &id, const QString &name, const QString &obj_path,
                                            const QStringList &groups);

// A duplicated variant of src: a deep copy (later edits of either never reach the
// other) with a fresh UUID id, an empty shader_groups and an empty shader_materials;
// every other key (model, groups, roi, projection, UV mode, mesh cache) is kept.
// Existing keys keep their place, missing ones are appended in that order.
[[nodiscard]] RecordPtr make_variant_record(const Record &src);

// Stores the mask designer's edit state into a record: roi as [x, y, w, h] or null
// when there is none, shader_groups as given (an array of group maps).
void store_edit_state(Record &record, const std::optional<std::array<double, 4>> &roi,
                      const Json &shader_groups);

// A new list holding every record of `list` whose id differs from `id`. The records
// themselves are shared, not copied, so a tab holding the old list still edits them.
[[nodiscard]] RecordList records_without_id(const RecordList &list, const QString &id);

// The first record with this id, or null.
[[nodiscard]] RecordPtr find_record_by_id(const RecordList &list, const QString &id);

// Typed mesh cache under "mesh_data". In memory the arrays are packed (no JSON node
// per number); set_mesh_data keeps the key's place when it already exists.
void set_mesh_data(Record &record, const MeshData &mesh);
// The cached mesh, or no value when the key is absent, null or not a mesh.
[[nodiscard]] std::optional<MeshData> record_mesh_data(const Record &record);

// The stored form (session files, project.json): keys in the record's order, mesh
// points as [x, y, z], UVs as [u, v], uv_indices null when there are none, every
// studio entry's "diffuse" as [r, g, b] integers 0..255.
[[nodiscard]] Json stored_form(const Record &record);
[[nodiscard]] Json stored_form(const RecordList &list);

// A record read back from its stored form: arrays stay lists, a valid "mesh_data"
// becomes the typed cache again; a malformed one is dropped (the reader's "no
// value"). Throws nothing; a value that is not an object gives an empty record.
// Nesting is not limited here (copies recurse): the file readers bound it first.
[[nodiscard]] RecordPtr record_from_stored(const Json &stored);
// The same, moving the values out of stored instead of copying them.
[[nodiscard]] RecordPtr record_from_stored(Json &&stored);

// Readers with the value each takes for an absent or mistyped key.
[[nodiscard]] QString record_text(const Record &r, const char *key, const QString &fallback = {});
[[nodiscard]] QStringList record_text_list(const Record &r, const char *key);
// The session list's row text: name, else "?".
[[nodiscard]] QString record_list_name(const Record &r);
// The session list's row data: id, else name, else empty.
[[nodiscard]] QString record_row_id(const Record &r);
// The export's product name: name, else (absent or empty) "Asset_<index>".
[[nodiscard]] QString record_export_name(const Record &r, int index);
// The ROI (x, y, w, h) when "roi" holds four numbers, else no value.
[[nodiscard]] std::optional<std::array<double, 4>> record_roi(const Record &r);
// "shader_groups" as an array, else an empty array.
[[nodiscard]] Json record_shader_groups(const Record &r);
// "projection_params" as a map, else no value (the staging tab resets then).
[[nodiscard]] std::optional<Json> record_projection_params(const Record &r);
// The projection type the export takes: "type" of "projection_params", "Planar"
// when absent.
[[nodiscard]] QString record_projection_type(const Record &r);
// "uv_source_mode" when it is a text, else fallback.
[[nodiscard]] QString record_uv_source_mode(const Record &r, const QString &fallback);
// "shader_materials" as a map, else no value.
[[nodiscard]] std::optional<Json> record_shader_materials(const Record &r);

} // namespace zentile
