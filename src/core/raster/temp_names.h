#pragma once
// Names of temporary and intermediate mask files: a prefix, the MD5 hex digest of a
// UTF-8 key text, ".png"; and the folders they live in.

#include "core/util/json_writer.h"

#include <QString>
#include <QStringList>

namespace zentile {

// 32 lower-case hexadecimal digits of the MD5 of the key's UTF-8 bytes.
[[nodiscard]] QString md5_hex(const QString &key);
// prefix + md5_hex(key) + ".png".
[[nodiscard]] QString temp_mask_name(const QString &prefix, const QString &key);

// Key of an element batch where the entry order must not matter (export, staging,
// mask-only): "BATCH_" + the ids sorted by code point, joined with "_".
[[nodiscard]] QString batch_key_sorted(const QStringList &ids);
// Key of an element batch in group order (combined preview, studio): the ids joined
// with no separator.
[[nodiscard]] QString batch_key_in_order(const QStringList &ids);
// A member entry's id as key text (json_text): a text id unchanged, a number as Python prints it.
[[nodiscard]] QString member_key(const Json &id);

// <export folder>/.tmp_masks (not created here).
[[nodiscard]] QString export_tmp_masks_dir(const QString &export_folder);
// Zentile_Preview, Zentile_PreviewMasks and Zentile_ShaderStudio inside the private
// temporary folder, created when missing. Throw zentile::Error when that folder is unsafe.
[[nodiscard]] QString preview_dir();
[[nodiscard]] QString preview_masks_dir();
[[nodiscard]] QString shader_studio_dir();

} // namespace zentile
