// libFuzzer target: dcc_paths.json on arbitrary bytes, merged into the defaults
// and written back as the setup tab does.

#include "fuzz_files_common.h"
#include "ui/setup/dcc_setup.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zentile;
    const QString path = fuzz::input_file("dcc_paths.json", data, size);
    Json paths = default_dcc_paths();
    merge_dcc_paths_file(paths, path);
    if (!paths.is_object() || !paths.contains("blender"))
        std::abort();
    const QString out = fuzz::scratch_dir() + QStringLiteral("/config/dcc_paths.json");
    QString error;
    if (!write_dcc_paths_file(out, paths, &error))
        std::abort();
    Json back = default_dcc_paths();
    merge_dcc_paths_file(back, out);
    if (back.size() != paths.size())
        std::abort();
    return 0;
}
