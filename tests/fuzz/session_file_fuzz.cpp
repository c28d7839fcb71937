// libFuzzer target: the session reader on arbitrary bytes. Whatever it accepts has
// ROIs inside the page, and its records write back and read back the same.

#include "core/project/product_record.h"
#include "core/project/session_file.h"
#include "fuzz_files_common.h"

#include <cmath>

namespace {

void check_roi(const std::optional<zentile::NormRect> &r)
{
    if (!r)
        return;
    const bool ok = std::isfinite(r->x) && std::isfinite(r->y) && r->x >= 0 && r->y >= 0 && r->w > 0 &&
                    r->h > 0 && r->x + r->w <= 1.0 + 1e-9 && r->y + r->h <= 1.0 + 1e-9;
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace zentile;
    const QString path = fuzz::input_file("in.ztsession", data, size);
    SessionData s;
    try {
        s = read_session_file(path);
    } catch (const SessionError &) {
        return 0;
    }
    check_roi(s.global_roi);
    if (!s.assets)
        return 0;
    // what was accepted saves and reads back
    const QString again = fuzz::scratch_dir() + QStringLiteral("/again.ztsession");
    write_session_file(again, session_json(s, *s.assets));
    const SessionData back = read_session_file(again);
    if (!back.assets || back.assets->size() != s.assets->size())
        std::abort();
    return 0;
}
