#pragma once
// The "⚙️ SETUP / PLUGINS" tab: the DCC executables' paths (dcc_paths.json), the
// Houdini scripts' installation and the folders of the Blender and Cinema 4D
// add-ons.

#include "core/util/records.h"

#include <QString>
#include <QWidget>

#include <map>

class QLineEdit;
class QPushButton;

namespace zentile {

class Services;

class SetupTab : public QWidget
{
    Q_OBJECT
public:
    // Sets the folders and the default map, loads the file, builds the page.
    explicit SetupTab(Services &services, QWidget *parent = nullptr);

    // Merges dcc_path_file into dcc_paths; nothing when it does not exist.
    void load_dcc_paths();
    // Writes dcc_paths whole into dcc_path_file (its folder made first); a failure
    // goes to the console.
    void save_dcc_paths();

    // The key's line edit commits: a trimmed, non-empty text is stored and saved.
    void _on_path_edited(const QString &key);
    // "Browse...": an executable chosen for the key.
    void _browse(const QString &key);
    // "Auto-Install to Houdini...".
    void _install_houdini();
    // "Open Blender Add-on Folder..." / "Open Cinema 4D Add-on Folder...".
    void _open_addon_folder(const QString &folder_name);

    // The folder holding HOUDINI_ADDON, BLENDER_ADDON and C4D_ADDON.
    [[nodiscard]] const QString &addon_folder() const { return _base_dir; }
    void set_addon_folder(const QString &dir) { _base_dir = dir; }
    // <config folder>/dcc_paths.json; the main window reads it to choose its start tab.
    [[nodiscard]] const QString &dcc_path_file() const { return _dcc_path_file; }
    // blender, c4d, houdini, then any other key of the file: the executables' paths.
    [[nodiscard]] const Record &dcc_paths() const { return _dcc_paths; }

    // The path field and "Browse..." button of each key.
    [[nodiscard]] const std::map<QString, QLineEdit *> &path_edits() const { return _path_edits; }
    [[nodiscard]] const std::map<QString, QPushButton *> &browse_buttons() const { return _browse_buttons; }
    [[nodiscard]] QPushButton *btn_blender_folder() const { return _btn_blender_folder; }
    [[nodiscard]] QPushButton *btn_install_houdini() const { return _btn_install_houdini; }
    [[nodiscard]] QPushButton *btn_c4d_folder() const { return _btn_c4d_folder; }

private:
    void _error_box(const QString &title, const QString &text);
    QWidget *_build_page();

    Services &_services;
    QString _base_dir;
    QString _dcc_path_file;
    Record _dcc_paths;
    QPushButton *_btn_blender_folder = nullptr;
    QPushButton *_btn_install_houdini = nullptr;
    QPushButton *_btn_c4d_folder = nullptr;
    std::map<QString, QLineEdit *> _path_edits;
    std::map<QString, QPushButton *> _browse_buttons;
};

} // namespace zentile
