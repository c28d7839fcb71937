#pragma once
// Compares two stages field by field (prim tree, specifiers, types, metadata,
// attributes with their values, relationships, variant sets), adding gtest failures.
// Numbers compare by value whatever their form (the text form reads `1` as an
// integer where a binary file stores a float), floats to 1e-6 relative.

#include "core/usd/usd_stage.h"

#include <map>
#include <string>

namespace zentile::test {

// renames: property names of `b` read as another name of `a` (misspellings in a fixture).
void expect_same_stage(const UsdStage &a, const UsdStage &b,
                       const std::map<std::string, std::string> &renames = {});

// True when the values are equal under the rules above; *why says where they differ.
[[nodiscard]] bool same_value(const UsdValue &a, const UsdValue &b, std::string *why);

} // namespace zentile::test
