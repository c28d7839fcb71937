#pragma once
// Loading of the nodrix engine library by absolute path beside the executable,
// failing with EngineLoadError (the facade's calls fail with EngineCallError).

#include "core/engine/engine_call_error.h"
#include "core/engine/engine_load_error.h"

#include <QString>

#include <string>

struct nodrix_module;

namespace zentile {

// Returns the module table, loading the library on first use. The first success is
// kept for the life of the process; after a failure nothing is kept and the next
// request tries again. Throws EngineLoadError. Any thread.
[[nodiscard]] const nodrix_module &acquire_engine();

// True when acquire_engine() succeeds now (tries a load when none is kept).
[[nodiscard]] bool engine_available() noexcept;

// The absolute file the loader opens: the application folder (or the folder set for
// tests) joined with the library's file name.
[[nodiscard]] QString engine_library_path();

// When ZENTILE_ENGINE_HIDDEN is set to a non-empty value other than "0", the loader
// acts as if the library file were missing (CI runs the suites both ways).
[[nodiscard]] bool engine_hidden_by_environment();

// Test hooks. The folder must be absolute; empty restores the application folder.
// The host version text is what the loader hands the library's version check.
// Forgetting drops the kept module so the next request loads again (the library
// itself stays mapped).
void set_engine_folder_for_tests(const QString &absolute_folder);
void set_engine_host_version_for_tests(const std::string &version);
void forget_engine_for_tests();

} // namespace zentile
