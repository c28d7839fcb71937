#pragma once
// What a session file holds once read and checked, and the failure to read one.

#include "core/raster/raster_rules.h"
#include "core/util/error.h"
#include "core/util/records.h"

#include <QString>

#include <optional>

namespace zentile {

// A session file that cannot be read or does not hold a session.
class SessionError : public Error
{
public:
    using Error::Error;
};

struct SessionData
{
    QString version = QStringLiteral("?"); // as printed; "?" when missing
    QString saved_at = QStringLiteral("?");
    QString project_name;
    QString project_base_dir;
    QString pdf_path;
    int resolution = 0; // 0: missing or not an integer
    int active_asset_index = 0;
    std::optional<NormRect> global_roi;
    // The records; no value when the key is missing or the array is empty.
    std::optional<RecordList> assets;
};

} // namespace zentile
