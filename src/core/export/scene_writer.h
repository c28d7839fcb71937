#pragma once
// scene.usda: the product's mesh under one model transform, bound to a preview
// material textured by base.png.

#include "core/geometry/mesh.h"
#include "core/util/json_writer.h"

#include <QString>

namespace zentile {

// Writes usd_path whole and returns it. base_material gives `metallic` (0.0) and
// `roughness` (0.9). Throws zentile::Error when writing fails (an old file stays)
// or a material value is not a number. Any thread.
QString build_usd_scene_layered(const QString &usd_path, const MeshData &mesh, const Json &base_material,
                                const QString &texture_prefix = QStringLiteral("./textures"));

} // namespace zentile
