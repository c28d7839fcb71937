#pragma once
// A call into the loaded engine library failed; kind is the library's status code.

#include "core/util/error.h"

#include <cstdint>
#include <string>

namespace zentile {

class EngineCallError : public Error
{
public:
    EngineCallError(int32_t kind, const std::string &message) : Error(message), _kind(kind) {}
    [[nodiscard]] int32_t kind() const noexcept { return _kind; }

private:
    int32_t _kind;
};

} // namespace zentile
