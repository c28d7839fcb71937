#pragma once
// Records that cross modules: ordered JSON maps shared by reference.

#include "core/util/json_writer.h"

#include <memory>
#include <vector>

namespace zentile {

using Record = Json;
using RecordPtr = std::shared_ptr<Record>;
using RecordList = std::vector<RecordPtr>;

} // namespace zentile
