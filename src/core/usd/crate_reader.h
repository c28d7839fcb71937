#pragma once
// The binary USD (crate) reader: builds the same stage the USDA reader builds
// from the text form of the same layer.

#include <string_view>

namespace zentile {

class UsdStage;
struct UsdaReadOptions;

// Reads the crate file in bytes (starting "PXR-USDC") into stage: layer metadata and
// root prims with their properties and variant sets. Throws UsdError naming
// source_name on malformed input; the stage is then to be dropped. Any thread.
void read_crate(std::string_view bytes, std::string_view source_name, const UsdaReadOptions &options,
                UsdStage &stage);

} // namespace zentile
