/*
 * Derives mask file names from a key text, so equal prefixes and keys lead to the same file name
 * on every run. Callers first build the key from member ids, either sorted or in group order, and
 * then hash it, which keeps the name short and free of characters a file system may refuse.
 */
#include "core/raster/temp_names.h"

#include "core/util/paths.h"
#include "core/util/text.h"

#include <QCryptographicHash>
#include <QDir>

#include <algorithm>
#include <string>
#include <vector>

namespace zentile {

QString md5_hex(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString temp_mask_name(const QString &prefix, const QString &key)
{
    return prefix + md5_hex(key) + QStringLiteral(".png");
}

QString batch_key_sorted(const QStringList &ids)
{
    // UTF-8 byte order is code-point order (UTF-16 order is not, past the BMP).
    std::vector<std::string> sorted;
    sorted.reserve(std::size_t(ids.size()));
    for (const QString &id : ids)
        sorted.push_back(u8(id));
    // Makes the key independent of entry order: ids b, a and a, b both give BATCH_a_b. Duplicates
    // stay, and an empty list gives just the prefix.
    std::sort(sorted.begin(), sorted.end());
    std::string key = "BATCH_";
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0)
            key += '_';
        key += sorted[i];
    }
    return qs(key);
}

QString batch_key_in_order(const QStringList &ids)
{
    return ids.join(QString());
}

QString member_key(const Json &id)
{
    return qs(json_text(id));
}

QString export_tmp_masks_dir(const QString &export_folder)
{
    return QDir(export_folder).filePath(QStringLiteral(".tmp_masks"));
}

QString preview_dir()
{
    return private_temp_subdir(QStringLiteral("Zentile_Preview"));
}

QString preview_masks_dir()
{
    return private_temp_subdir(QStringLiteral("Zentile_PreviewMasks"));
}

QString shader_studio_dir()
{
    return private_temp_subdir(QStringLiteral("Zentile_ShaderStudio"));
}

} // namespace zentile
