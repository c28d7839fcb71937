#pragma once
// The engine library could not be loaded: file missing, entry symbol missing,
// version refused.

#include "core/util/error.h"

namespace zentile {

class EngineLoadError : public Error
{
public:
    using Error::Error;
};

} // namespace zentile
