#pragma once
// Composition of a root layer with what it pulls in (sublayers, references,
// payloads, variant selections) into one stage of composed prims, as a viewer needs.

#include "core/usd/usd_stage.h"

#include <QString>

#include <string>
#include <vector>

namespace zentile {

// True when the layer holds any composition arc (sublayers, references, payloads,
// variant sets, inherits, specializes) anywhere.
[[nodiscard]] bool has_composition_arcs(const UsdStage &layer);

// Composes root (read from root_path) into a new stage. Missing or refused files,
// cycles, unresolved targets and exceeded limits are reported in the stage's
// composition_errors() and skipped; the rest composes. Throws UsdError only for
// what cannot be composed at all. Any thread.
[[nodiscard]] UsdStagePtr compose_stage(UsdStagePtr root, const QString &root_path,
                                        const UsdaReadOptions &options);

} // namespace zentile
