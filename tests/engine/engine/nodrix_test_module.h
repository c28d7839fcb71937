#pragma once
// The built nodrix library opened directly (not through the application's loader),
// for tests of the C boundary, plus array views and a recording GL table.

#include "nodrix.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zentile::test {

// The module table of the built library; fails the test when it cannot be opened.
[[nodiscard]] const nodrix_module *nodrix_for_tests();

// The library's init entry, for version checks.
[[nodiscard]] nodrix_module_init_fn nodrix_init_for_tests();

[[nodiscard]] nodrix_array f32_rows(const std::vector<float> &flat, int64_t columns);
[[nodiscard]] nodrix_array i32_list(const std::vector<int32_t> &v);

// Records every GL call as text ("Begin(7)", "Vertex3f(1,2,3)"), numbers in %g form.
struct GlRecorder
{
    static std::vector<std::string> calls;
    static nodrix_gl_functions table();
};


} // namespace zentile::test
