#include "core/manifest/bridge_manifest.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QDir>

#include <cmath>

namespace zentile {

JsonLimits manifest_json_limits()
{
    JsonLimits limits;
    limits.max_bytes = 256LL * 1024 * 1024;
    return limits;
}

BridgeManifest::BridgeManifest(const QString &path)
    : manifest_path(QDir::toNativeSeparators(QDir::cleanPath(path)))
{
    data = read_json_file(manifest_path, manifest_json_limits());
    if (!data.is_object())
        throw Error("manifest is not a JSON object: " + u8(manifest_path));
    artboard = data.contains("artboard") ? data["artboard"] : Json::object();
    tree = data.contains("tree") ? data["tree"] : Json::array();
    // Only printed: a number is read whole (3.0 as 3), anything else as 0.
    if (data.contains("layer_count")) {
        const Json &n = data["layer_count"];
        if (n.is_number_integer())
            layer_count = n.get<long long>();
        else if (n.is_number_float() && std::isfinite(n.get<double>()) && std::fabs(n.get<double>()) < 9e18)
            layer_count = static_cast<long long>(n.get<double>());
    }
}

} // namespace zentile
