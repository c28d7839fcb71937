#pragma once
// The error type of the USD layer: a file that cannot be opened or read as a stage.

#include "core/util/error.h"

namespace zentile {

class UsdError : public Error
{
public:
    using Error::Error;
};

} // namespace zentile
