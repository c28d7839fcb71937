#pragma once
// Saving and opening sessions and the recent-sessions submenu: what the File
// menu's session entries do. A session is checked whole before any of it is applied.

#include "core/util/records.h"

#include <QObject>
#include <QString>

#include <optional>

class QMenu;
class QWidget;

namespace zentile {

class DocumentLoader;
class FrameLink;
class ProjectState;
class ProjectTab;
class Services;
class StudioSettings;
class TabHandoff;
struct SessionData;

class SessionController : public QObject
{
    Q_OBJECT
public:
    SessionController(ProjectState &state, Services &services, ProjectTab &project_tab, DocumentLoader &loader,
                      TabHandoff &handoff, StudioSettings &studio, FrameLink &frame, QObject *parent = nullptr);

    // Save dialog, then the active product's edit state and the session file.
    void save_session();
    // Open dialog at the storage folder, then _load_session_from_path.
    void load_session();
    // Reads, checks and applies a session file; a bad file changes nothing.
    void _load_session_from_path(const QString &path);
    // Refills `menu` from the recent list.
    void _build_recent_menu(QMenu &menu);


signals:
    // Emitted at the end of a session load that got past the file's checks (the
    // frame then shows the project tab).
    void session_loaded();
    // Emitted after a save or a load with the window's new title (the frame takes it).
    void title_changed(const QString &title);

private:
    void _apply(const QString &path, SessionData &session);
    void _refresh_project_tab_ui(const QString &pdf_path, int pending_index);
    void _set_title(const QString &path);

    ProjectState &_state;
    Services &_services;
    ProjectTab &_project_tab;
    DocumentLoader &_loader;
    TabHandoff &_handoff;
    StudioSettings &_studio;
};

} // namespace zentile
