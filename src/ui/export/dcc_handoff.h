#pragma once
// Opening the newest universal export in a DCC application: Blender through a
// start-up script that calls the add-on's import operator, Cinema 4D and Houdini
// started as they are.

#include <QString>

#include <functional>

namespace zentile {

class ProjectState;
class Services;
class StudioExportHost;

// The start-up script Blender runs with --python: it waits (once per second) for
// the operator import_scene.zentile and calls it with the batch path, embedded as
// an escaped Python string literal.
[[nodiscard]] QString blender_bootstrap_script(const QString &batch_path);

// The newest batch folder of output_dir: among its sub-folders whose name contains
// "Universal_", the one whose path sorts last. "" when there is none.
[[nodiscard]] QString newest_universal_folder(const QString &output_dir);

// The name of the start-up script in the batch folder.
inline constexpr const char *kBootstrapFileName = "_zt_bootstrap.py";

class DccHandoff
{
public:
    // dcc_path_file: where the setup tab keeps dcc_paths.json (empty: its usual place).
    DccHandoff(ProjectState &state, Services &services, StudioExportHost &host, QString dcc_path_file = {});

    // The handler of the "Blender", "Cinema 4D" and "Houdini" buttons, with the
    // target "blender", "c4d" or "houdini". Reports in the studio's status label;
    // never throws.
    void _on_send_dcc(const QString &target);

private:
    ProjectState &_state;
    Services &_services;
    StudioExportHost &_host;
    QString _dcc_path_file;
};

} // namespace zentile
