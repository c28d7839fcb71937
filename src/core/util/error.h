#pragma once
// The one exception base of the program; subsystems derive their own types from it.

#include <stdexcept>
#include <string>

namespace zentile {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace zentile
