#pragma once
// Splitting a product's model into its label part and its other groups: the
// filtered copy behind source.obj and the extras.obj of the unselected groups.

#include <QString>
#include <QStringList>

namespace zentile {

// Writes out_obj: the model's lines, where a face ("f ") is kept only while the
// current group (second word of the last "o "/"g " line, "Default" before any)
// is one of selected, compared exactly; "mtllib" lines are left out (the library
// lies beside the model, not beside out_obj). Platform line breaks; whole or not at all.
// Throws zentile::Error on a read or write failure.
void write_filtered_obj(const QString &model, const QString &out_obj, const QStringList &selected);

// The second words of the model's "o "/"g " lines, each once, in file order,
// without names whose lower-case form is "default". Throws zentile::Error when
// the model cannot be read.
[[nodiscard]] QStringList model_group_names(const QString &model);

// The groups whose normalised name is no selected group's normalised name; none
// for an empty selection.
[[nodiscard]] QStringList extra_group_names(const QStringList &groups, const QStringList &selected);

// Writes out_obj with the lines of the extra groups plus every "v ", "vt ", "vn "
// and "usemtl " line, so that face numbers keep resolving; no "mtllib" line. Throws
// zentile::Error on a read or write failure.
void write_extras_obj(const QString &model, const QString &out_obj, const QStringList &extra_groups);

// Rewrites obj without its "mtllib" lines, whole or not at all; true when it had
// any (a file without them is left untouched). Throws zentile::Error on a read or
// write failure.
bool drop_material_libraries(const QString &obj);

} // namespace zentile
