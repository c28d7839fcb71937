#pragma once
// Shared by the nodrix sources: failures as status codes, argument checks and
// strided element access. Nothing here holds state.

#include "nodrix.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nodrix {

// A failure of one call, carried to the entry point that turns it into a status.
struct Failure
{
    int32_t status;
    std::string message;
};

// Copies text into the caller's buffer, cut at a code point, always NUL-terminated.
void write_message(char *buffer, size_t capacity, std::string_view text) noexcept;

// Runs body and maps every exception to a status code plus message.
template <class Body>
int32_t guarded(char *message, size_t capacity, Body &&body) noexcept;

// One declared argument of an operation.
struct ArraySpec
{
    const char *name;
    const nodrix_array *array;
    int32_t dtype;
    int32_t ndim;
};

// Element types first, for all arguments (an argument-type error naming the
// operation), then the number of dimensions in argument order.
void check_arrays(const char *operation, std::initializer_list<ArraySpec> specs,
                  std::string_view extra_signature = {}, std::string_view extra_given = {});
// Rows of a non-empty 2-D array must hold at least min_columns values.
void check_row_width(const ArraySpec &spec, int64_t min_columns);

[[nodiscard]] inline int64_t rows(const nodrix_array &a)
{
    return a.shape[0];
}

[[nodiscard]] inline float f32_at(const nodrix_array &a, int64_t row, int64_t col) noexcept
{
    float v;
    std::memcpy(&v, static_cast<const char *>(a.data) + row * a.strides[0] + col * a.strides[1], sizeof v);
    return v;
}

[[nodiscard]] inline int32_t i32_at(const nodrix_array &a, int64_t i) noexcept
{
    int32_t v;
    std::memcpy(&v, static_cast<const char *>(a.data) + i * a.strides[0], sizeof v);
    return v;
}

} // namespace nodrix

#include "nodrix_guarded.inl"
