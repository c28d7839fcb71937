#pragma once
// What the setup tab does without widgets: dcc_paths.json read and written whole,
// the Houdini scripts copied into a preferences folder, and the shelf-tool text.

#include "core/util/records.h"

#include <QString>
#include <QStringList>

namespace zentile {

// <config folder>/dcc_paths.json: where the setup tab keeps the DCC paths and the
// DCC hand-off reads them.
[[nodiscard]] QString dcc_paths_file_path();

// Bounds of dcc_paths.json (a few paths: 1 MB, nesting as every JSON file); a file
// beyond them reads as invalid.
[[nodiscard]] JsonLimits dcc_paths_json_limits();

// blender, c4d, houdini, each "".
[[nodiscard]] Json default_dcc_paths();

// Merges every key of the file into paths (later keys after the three defaults, in
// the file's order). A missing, unreadable or invalid file, or one that is not an
// object, changes nothing.
void merge_dcc_paths_file(Json &paths, const QString &file);

// Writes paths to file whole or not at all (its folder made first): four spaces of
// indent, every non-ASCII character as \u escapes, no final line break. False with
// *error filled on failure.
bool write_dcc_paths_file(const QString &file, const Json &paths, QString *error);

// The scripts the Houdini installation copies, in order.
[[nodiscard]] QStringList houdini_script_names();

struct HoudiniInstall
{
    QString destination; // <prefs>/scripts/python
    int copied = 0;
    QString mkdir_error; // the destination could not be made
    QString copy_error;  // a copy failed (earlier copies stay)
};

// Copies each of houdini_script_names() that exists in source_dir into
// <prefs_dir>/scripts/python (made with its parents), with times and permissions,
// replacing files of the same name.
[[nodiscard]] HoudiniInstall install_houdini_scripts(const QString &source_dir, const QString &prefs_dir);

// The Python text for one Houdini shelf tool that asks where to import and calls
// import_zentile_solaris or import_zentile_obj from the installed scripts.
[[nodiscard]] QString houdini_shelf_tool_script();

} // namespace zentile
