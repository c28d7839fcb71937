#pragma once
// Mask-only textures: per product a base colour texture of its ROI and one coverage
// mask per shader group, in <Textures>/<folder-safe product name>/, without any 3D
// export. GUI thread (pumps events through its hooks).

#include "core/masks/group_previews.h"

#include <QString>

#include <optional>
#include <vector>

namespace zentile {

class ExportDocument;

struct MaskOnlyProduct
{
    QString name;
    std::optional<NormRect> roi;
    Json shader_groups = Json::array();
    bool cylindrical = false;
};

struct MaskOnlyJob
{
    QString textures_dir; // exists
    int res = 1024;       // the studio's resolution
    std::vector<NormRect> multi_rois;
    std::vector<MaskOnlyProduct> products;
};

// True when a product is widened: its projection_params "type" is exactly
// "Cylindrical" when that key exists, else the staging tab's projection type is.
[[nodiscard]] bool mask_only_cylindrical(const Json &product, const QString &staging_projection_type);

// The product's folder: <textures>/<folder-safe name>, or <textures> itself when that
// is empty.
[[nodiscard]] QString mask_only_product_dir(const QString &textures_dir, const QString &product_name);

// "<alnum-safe group name>_mask.png".
[[nodiscard]] QString mask_only_mask_name(const QString &group_name);

// Writes every product's base_color.png and masks, then merges the folder's
// "*_mask.png" files into the base's alpha. Progress int(done / total x 100), total =
// groups + products (1 when 0). Ink and layer render errors drop the member (logged
// "Export render error <id>: <error>"); alpha-merge errors are logged and leave the
// base RGB. Any other failure throws (zentile::Error or the document's) and leaves
// the files written so far, each whole.
void write_mask_only_textures(ExportDocument &doc, const MaskOnlyJob &job, const RenderHooks &hooks);

} // namespace zentile
