#pragma once
// project.json: the metadata file a started project writes into its folder.

#include "core/util/records.h"

#include <QString>

#include <chrono>

namespace zentile {

// Local time in ISO form "YYYY-MM-DDTHH:MM:SS.ffffff" (sep between date and time),
// the fraction left out when the microseconds are exactly zero.
[[nodiscard]] QString iso_timestamp(std::chrono::system_clock::time_point t, char sep = 'T');
[[nodiscard]] QString iso_timestamp_now(char sep = 'T');

// The project.json object: name, pdf_path, assets (stored form), created_at.
[[nodiscard]] Json project_json(const QString &name, const QString &pdf_path, const RecordList &assets,
                                const QString &created_at);

// Writes project.json into folder (indent 4, non-ASCII escaped, no final line
// break) whole or not at all. Returns false and fills *error on failure.
bool write_project_json(const QString &folder, const Json &project, QString *error = nullptr);

} // namespace zentile
