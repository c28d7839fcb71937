#pragma once
// Application paths: the application root (icon, debug.log, add-on folders,
// config/), the per-user folder and the private temporary folder.

#include <QString>

namespace zentile {

// The root of the application: ZENTILE_ROOT from the environment when set (tests),
// else the folder beside the executable that holds src/resources, else the source tree.
[[nodiscard]] QString app_root();
[[nodiscard]] QString resources_dir();  // <root>/src/resources
[[nodiscard]] QString debug_log_path(); // <root>/debug.log

// True when the program runs from its source tree (config/ lives there then).
[[nodiscard]] bool running_from_sources();

// APPDATA when set, else the home folder.
[[nodiscard]] QString user_data_dir();
// <root>/config from sources, else <user data>/Zentile/config.
[[nodiscard]] QString config_dir();
// <user data>/Zentile (recent_sessions.json lives there).
[[nodiscard]] QString user_app_dir();
[[nodiscard]] QString documents_dir();

// <system temp>/zentile-<user>, created with mode 0700. Throws zentile::Error when
// it is a symbolic link, not a folder, or owned by another user.
[[nodiscard]] QString private_temp_dir();
// private_temp_dir()/name, created when missing (mode 0700).
[[nodiscard]] QString private_temp_subdir(const QString &name);

} // namespace zentile
