#pragma once
// What the USD fuzz targets share: small limits, and every mesh accessor run on
// whatever the reader made of the input.

#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_reader.h"

namespace zentile::fuzz {

inline UsdaReadOptions small_limits()
{
    UsdaReadOptions options;
    options.max_array_elements = 1u << 16;
    options.max_generic_values = 1u << 16;
    return options;
}

inline void read_every_mesh(const UsdStage &stage)
{
    for (UsdPrim *prim : stage.traverse()) {
        UsdGeomMesh mesh(*prim);
        (void)mesh.get_points();
        (void)mesh.get_face_vertex_counts();
        (void)mesh.get_face_vertex_indices();
        (void)mesh.get_primvar2("st");
        (void)mesh.get_primvar_indices("st");
        (void)mesh.get_primvar_interpolation("st");
        (void)prim->is_active();
    }
    (void)stage.traverse_all();
}

} // namespace zentile::fuzz
