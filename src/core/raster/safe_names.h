#pragma once
// Safe names for files and folders, and model group-name matching. Every rule works
// on code points: a character outside the kept set (an emoji included) becomes one "_".

#include <QString>

#include <functional>

namespace zentile {

// Letters and digits of any script, "-", "_" and space kept; then leading and
// trailing spaces removed. May be empty (callers choose their fallback).
[[nodiscard]] QString folder_safe_name(const QString &name);
// folder_safe_name, or "Untitled_Project" when that is empty.
[[nodiscard]] QString project_folder_name(const QString &name);
// Letters and digits of any script kept.
[[nodiscard]] QString alnum_safe_name(const QString &name);
// ASCII letters, digits and "_" kept (exported mask textures).
[[nodiscard]] QString texture_safe_name(const QString &name);
// The longest export-safe name: a folder name with a "_<n>" suffix stays far below
// the file systems' 255-byte limit.
inline constexpr int kExportSafeNameMax = 100;
// ASCII letters, digits, "_" and "-" kept (universal-export folders and batch names),
// cut to kExportSafeNameMax characters. The backslash is replaced too, so a name can
// never reach another folder.
[[nodiscard]] QString export_safe_name(const QString &name);

// base when is_taken(base) is false, else the first of base + "_2", "_3", ... that
// is not taken: the suffix that keeps names unique.
[[nodiscard]] QString unique_suffixed(const QString &base,
                                      const std::function<bool(const QString &)> &is_taken);

// A model group name trimmed, lower-cased, every character outside a-z and 0-9 as "_".
[[nodiscard]] QString normalised_group_name(const QString &name);
// True when both names have the same normalised form ('Label Front' == 'label_front').
[[nodiscard]] bool group_names_match(const QString &a, const QString &b);

} // namespace zentile
