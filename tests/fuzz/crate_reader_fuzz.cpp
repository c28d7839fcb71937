// libFuzzer target: the crate (binary USD) reader and the mesh accessors on whatever
// it reads. Any failure other than UsdError escapes and is reported as a crash.

#include "core/usd/crate_reader.h"
#include "core/usd/usd_error.h"
#include "core/usd/usd_geom_mesh.h"
#include "core/usd/usd_stage.h"
#include "core/usd/usda_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    zentile::UsdaReadOptions options;
    options.max_array_elements = 1u << 16;
    options.max_generic_values = 1u << 16;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        zentile::UsdStage stage;
        zentile::read_crate(bytes, "fuzz", options, stage);
        for (zentile::UsdPrim *prim : stage.traverse()) {
            zentile::UsdGeomMesh mesh(*prim);
            (void)mesh.get_points();
            (void)mesh.get_face_vertex_counts();
            (void)mesh.get_face_vertex_indices();
            (void)mesh.get_primvar2("st");
            (void)mesh.get_primvar_indices("st");
            (void)mesh.get_primvar_interpolation("st");
        }
        (void)stage.traverse_all();
    } catch (const zentile::UsdError &) {
    }
    return 0;
}
