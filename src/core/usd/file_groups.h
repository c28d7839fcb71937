#pragma once
// The group names of a model file, for new product records.

#include <QString>

#include <string>
#include <vector>

namespace zentile {

// OBJ (by the lower-cased path ending ".obj"): the second whitespace-separated token
// of every line starting "o " or "g ", once each, in order of first appearance.
// Any other file: the name of every Mesh prim in the stage's traversal order,
// duplicates kept. An error prints "Error reading 3D groups: <e>" and keeps what was
// gathered; with nothing gathered the result is {"Default"}. Never throws.
// Any thread.
[[nodiscard]] std::vector<std::string> get_3d_file_groups(const QString &file_path);

} // namespace zentile
