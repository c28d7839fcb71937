#pragma once
// Shader group records and the entries the mask designer puts in them: inks,
// single elements and canvas shapes. The export and the previews read these same
// records from the product's "shader_groups".

#include "core/analysis/page_elements.h"
#include "core/util/json_writer.h"

#include <QString>

namespace zentile {

// {name, layers: []}: the name as typed, neither trimmed nor checked for uniqueness.
[[nodiscard]] Json new_group_record(const QString &name);

// {id, name, type: "Color"}: id and name are the ink key.
[[nodiscard]] Json color_entry(const QString &ink_key);
// {id, name, type: "Element"}: name "<Type> <id> - <ink key>", a key longer than 20
// characters cut to its first 20 with "..." appended.
[[nodiscard]] Json element_entry(const ElementRecord &element);
// {id, name, type: "Shape", shape_data}: a new id "shape_<8 hex digits>" and the
// name "Custom Shape (<shape type>)" ("shape" when the record has no type).
[[nodiscard]] Json shape_entry(const Json &shape_record);

// An entry row's label: "• " and the entry's name.
[[nodiscard]] QString entry_row_label(const Json &entry);
// The entry's name as text ("" when it has none).
[[nodiscard]] QString entry_name(const Json &entry);
// True when the group's layers hold an entry whose id, as text, equals entry's.
[[nodiscard]] bool group_has_entry(const Json &group, const Json &entry);

} // namespace zentile
