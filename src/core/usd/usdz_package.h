#pragma once
// .usdz packages: uncompressed zip archives whose first file is the root layer.

#include <string>
#include <string_view>

namespace zentile {

// True when bytes start like a zip archive.
[[nodiscard]] bool is_zip_data(std::string_view bytes);

// The bytes of the package's first file, which must be a stored (uncompressed)
// .usd, .usda or .usdc layer; a view into zip. Throws UsdError naming source.
[[nodiscard]] std::string_view usdz_root_layer(std::string_view zip, std::string_view source);

} // namespace zentile
