#pragma once
// The one exception base of the program; subsystems derive their own types from it.

#include <exception>
#include <stdexcept>
#include <string>

namespace zentile {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The message of a caught exception; "unknown error" for one that is no std::exception.
[[nodiscard]] inline std::string exception_text(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return ex.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace zentile
