#pragma once
// Helpers of the USD tests: the Mesh prims of a stage in a comparable form, and the
// same read by tinyusdz (tests/validators/usd_meshes.cjs) through node.

#include "core/usd/usd_stage.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zentile::test {

struct MeshSummary
{
    std::string path;
    std::string name;
    bool traversed = false;
    std::optional<std::size_t> points; // number of points, none without a default
    std::vector<int> counts;
    std::vector<int> indices;
    std::optional<std::vector<double>> st; // (u, v) pairs flattened
    std::string st_interpolation;          // empty when st is absent
    std::optional<std::vector<int>> st_indices;
};

// The traversed Mesh prims as "path:points" (":-" without points), with ":st" or
// ":st+indices" when the st primvar is there.
[[nodiscard]] std::vector<std::string> traversed_meshes(const UsdStage &stage);

// Every Mesh prim of the stage in pre-order, with whether traverse() reaches it.
[[nodiscard]] std::vector<MeshSummary> mesh_summaries(const UsdStage &stage);

// The meshes tinyusdz reads from file; no value (and *why filled) when node or the
// validator packages are absent, so the caller can skip.
[[nodiscard]] std::optional<std::vector<MeshSummary>> tinyusdz_meshes(const QString &file, std::string *why);

// Compares our summaries with tinyusdz's by path (floats to 1e-6 relative), adding
// gtest failures.
void expect_same_meshes(std::vector<MeshSummary> ours, std::vector<MeshSummary> theirs);

} // namespace zentile::test
