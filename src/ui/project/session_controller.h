#pragma once
// Saving and opening sessions and the recent-sessions submenu: what the File
// menu's session entries do. A session is checked whole before any of it is applied.

#include "core/util/records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace zentile {

class DocumentLoader;
class ProjectState;
class ProjectTab;
class Services;
struct SessionData;

class SessionController : public QObject
{
    Q_OBJECT
public:
    SessionController(ProjectState &state, Services &services, QWidget &window,
                      ProjectTab &project_tab, DocumentLoader &loader, QObject *parent = nullptr);

    // Save dialog, then the active product's edit state and the session file.
    void save_session();
    // Open dialog at the storage folder, then _load_session_from_path.
    void load_session();
    // Reads, checks and applies a session file; a bad file changes nothing.
    void _load_session_from_path(const QString &path);
    // Refills `menu` from the recent list.
    void _build_recent_menu(QMenu &menu);

    // Hooks to the tabs that own the values (set by the frame).
    std::function<int()> studio_resolution;                 // the studio's resolution
    std::function<void(int)> select_studio_resolution;      // selects an entry reading it
    std::function<void()> force_studio_reload;              // next preparation runs in full

signals:
    // Emitted at the end of a session load that got past the file's checks.
    void session_loaded();

private:
    void _apply(const QString &path, SessionData &session);
    void _refresh_project_tab_ui(const QString &pdf_path, int pending_index);
    void _set_title(const QString &path);

    ProjectState &_state;
    Services &_services;
    QWidget &_window;
    ProjectTab &_project_tab;
    DocumentLoader &_loader;
};

} // namespace zentile
