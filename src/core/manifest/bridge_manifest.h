#pragma once
// The companion manifest written by the vector editor's export script beside the
// source: artboard, layer tree and layer count, read from manifest.json.

#include "core/util/json_writer.h"

#include <QString>

namespace zentile {

// A manifest above 256 MB, nested deeper than kMaxJsonDepth or shaped to take more
// memory than the limits allow for its size is refused before it is parsed.
[[nodiscard]] JsonLimits manifest_json_limits();

class BridgeManifest
{
public:
    // Reads and parses the file. Throws zentile::Error when it is missing or
    // unreadable, is not JSON, or is not a JSON object; values of the keys are not
    // checked here. Any thread.
    explicit BridgeManifest(const QString &manifest_path);

    QString manifest_path;     // normalised, native separators
    Json data;                 // the parsed object
    Json artboard;             // "artboard", an empty object when missing
    Json tree;                 // "tree", an empty list when missing
    long long layer_count = 0; // "layer_count" (3.0 read as 3); 0 when missing or not a number
};

} // namespace zentile
