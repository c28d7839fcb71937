#include "core/manifest/bridge_manifest.h"

#include "core/util/error.h"
#include "core/util/text.h"

#include <QDir>

namespace zentile {

BridgeManifest::BridgeManifest(const QString &path)
    : manifest_path(QDir::toNativeSeparators(QDir::cleanPath(path)))
{
    data = read_json_file(manifest_path);
    if (!data.is_object())
        throw Error("manifest is not a JSON object: " + u8(manifest_path));
    artboard = data.contains("artboard") ? data["artboard"] : Json::object();
    tree = data.contains("tree") ? data["tree"] : Json::array();
    if (data.contains("layer_count")) {
        const Json &n = data["layer_count"];
        if (!n.is_number_integer())
            throw Error("manifest layer_count is not an integer: " + u8(manifest_path));
        layer_count = n.get<long long>();
    }
}

} // namespace zentile
