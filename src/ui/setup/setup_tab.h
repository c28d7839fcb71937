#pragma once
// The "⚙️ SETUP / PLUGINS" tab: DCC executable paths and add-on installation.
// For now: where dcc_paths.json lives, which decides the window's start tab.

#include "core/util/records.h"

#include <QString>
#include <QWidget>

namespace zentile {

class SetupTab : public QWidget
{
    Q_OBJECT
public:
    explicit SetupTab(QWidget *parent = nullptr);

    // <config folder>/dcc_paths.json; the main window reads it to choose its start tab.
    QString dcc_path_file;
    // blender, c4d, houdini: the executables' paths, "" when unset.
    Record dcc_paths;
};

} // namespace zentile
