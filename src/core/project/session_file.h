#pragma once
// Session files (.ztsession) and the recent-sessions list: what a piece of work
// saves, read back and checked whole before anything of it is applied.

#include "core/project/session_data.h"
#include "core/util/records.h"

#include <QString>
#include <QStringList>

namespace zentile {

// The session object, keys in file order: version "1.0", saved_at, project_name,
// project_base_dir, pdf_path, resolution, active_asset_index, global_roi (null or
// [x, y, w, h]), assets (stored form).
[[nodiscard]] Json session_json(const SessionData &session, const RecordList &assets);

// Writes a session object (indent 2, non-ASCII as it is) whole or not at all.
// Throws zentile::Error naming the file on failure, also for a session nested
// deeper than the reader accepts; an old file stays.
void write_session_file(const QString &path, const Json &session);

// Reads and checks a session file. Every known key of a wrong type, a text longer
// than kMaxSessionText characters anywhere, a file larger than kMaxSessionBytes or
// anything that is not JSON throws SessionError with a message naming the problem.
// Records without shader_groups get them by migrated_shader_groups. Any thread.
inline constexpr qint64 kMaxSessionBytes = 1024LL * 1024 * 1024;
inline constexpr int kMaxSessionText = 65536;
// The file's JSON is bounded before it is parsed (session_json_limits): nesting
// deeper than kMaxJsonDepth, or a shape that would take more memory than the
// limits allow for the file's size, throws SessionError as well. Session ROIs
// (global_roi, each product's roi) are null, [] or four finite numbers x, y, w, h
// with x, y in [0, 1], w, h in (0, 1] and x + w, y + h at most 1.
[[nodiscard]] SessionData read_session_file(const QString &path);
[[nodiscard]] JsonLimits session_json_limits();

// Groups for a record saved before groups were stored: one {"name", "type": "Group",
// "layers": []} per key of shader_materials except "__base__", else per name of
// selected_groups, else none.
[[nodiscard]] Json migrated_shader_groups(const Record &record);

// --- Recent sessions (<user data>/Zentile/recent_sessions.json) ----------------

inline constexpr int kMaxRecentSessions = 10;
[[nodiscard]] QString recent_sessions_path();
[[nodiscard]] JsonLimits recent_sessions_json_limits();
// The listed paths that name existing files, in order; any failure: empty.
[[nodiscard]] QStringList read_recent_sessions();
// Puts path in front (once), keeps the first ten and writes the list back; a write
// failure prints "[Session] Could not save recents: <why>". Never throws.
void add_recent_session(const QString &path);
// Writes "[]"; failures are ignored.
void clear_recent_sessions();

} // namespace zentile
