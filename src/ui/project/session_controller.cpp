#include "ui/project/session_controller.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/project/session_file.h"
#include "core/util/log.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/common/pane_links.h"
#include "ui/mask_designer/document_loader.h"
#include "ui/mask_designer/tab_handoff.h"
#include "ui/project/project_tab.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTabWidget>

#include <exception>

namespace zentile {

namespace {

const char *const k_filter = "Zentile Session (*.ztsession);;All Files (*)";

} // namespace

SessionController::SessionController(ProjectState &state, Services &services, ProjectTab &project_tab,
                                     DocumentLoader &loader, TabHandoff &handoff, StudioSettings &studio,
                                     FrameLink &frame, QObject *parent)
    : QObject(parent), _state(state), _services(services), _project_tab(project_tab), _loader(loader),
      _handoff(handoff), _studio(studio)
{
    connect(this, &SessionController::session_loaded, this,
            [&frame] { frame.tab_widget().setCurrentIndex(TAB_PROJECT); });
    connect(this, &SessionController::title_changed, this,
            [&frame](const QString &title) { frame.set_window_title(title); });
}

void SessionController::_set_title(const QString &path)
{
    emit title_changed(QStringLiteral("Zentile v1.6.2 — ") + QFileInfo(path).fileName());
}

void SessionController::save_session()
{
    const QString name = _project_tab.project_name();
    const QString proposed = QDir(_project_tab.storage_folder())
                                 .filePath((name.isEmpty() ? QStringLiteral("session") : name) +
                                           QStringLiteral(".ztsession"));
    const QString path = _services.dialogs().save_file(_project_tab.window(), QStringLiteral("Save Session"),
                                                       proposed, QLatin1String(k_filter));
    if (path.isEmpty())
        return;

    const int index = _state.active_index();
    const RecordList &products = _state.products();
    if (index >= 0 && index < static_cast<int>(products.size())) {
        const std::optional<NormRect> &roi = _state.roi();
        store_edit_state(*products[static_cast<size_t>(index)],
                         roi ? std::optional<std::array<double, 4>>({roi->x, roi->y, roi->w, roi->h})
                             : std::nullopt,
                         _state.shader_groups());
    }
    SessionData s;
    s.project_name = name;
    s.project_base_dir = _project_tab.storage_folder();
    s.pdf_path = !_state.source_path().isEmpty() ? _state.source_path() : _project_tab.source_path();
    s.resolution = _studio.resolution();
    s.active_asset_index = products.empty() ? -1 : index;
    s.global_roi = _state.roi();
    try {
        write_session_file(path, session_json(s, products));
        add_recent_session(path);
        _set_title(path);
        _services.set_status(QStringLiteral("✅ Session saved → ") + QFileInfo(path).fileName());
        log_line("[Session]", "Saved to " + u8(path));
    } catch (const std::exception &e) {
        _services.dialogs().message(_project_tab.window(), Dialogs::Icon::Critical,
                                    QStringLiteral("Save Error"),
                                    QStringLiteral("Could not save session:\n") + QString::fromUtf8(e.what()));
    }
}

void SessionController::load_session()
{
    const QString path = _services.dialogs().open_file(_project_tab.window(), QStringLiteral("Load Session"),
                                                       _project_tab.storage_folder(), QLatin1String(k_filter));
    if (!path.isEmpty() && QFileInfo::exists(path))
        _load_session_from_path(path);
}

void SessionController::_load_session_from_path(const QString &path)
{
    SessionData session;
    try {
        session = read_session_file(path);
    } catch (const std::exception &e) {
        _services.dialogs().message(_project_tab.window(), Dialogs::Icon::Critical,
                                    QStringLiteral("Load Error"),
                                    QStringLiteral("Cannot read session file:\n") +
                                        QString::fromUtf8(e.what()));
        return;
    }
    _apply(path, session);
}

void SessionController::_apply(const QString &path, SessionData &session)
{
    log_line("[Session]",
             "Loading from " + u8(path) + " (v" + u8(session.version) + " saved " + u8(session.saved_at) + ")");
    _project_tab.apply_session_fields(session.project_name, session.project_base_dir);
    if (session.resolution != 0)
        _studio.select_resolution(session.resolution);
    _state.set_roi(session.global_roi);
    // the session's records come without an active product: the refresh activates
    // the pending one with its own working state before anything stores into a record
    if (session.assets)
        _state.set_products(std::move(*session.assets), -1);
    const int pending = session.active_asset_index;

    const QString pdf = session.pdf_path;
    const bool source_missing = !pdf.isEmpty() && !QFileInfo(pdf).isFile();
    if (!pdf.isEmpty() && QFileInfo(pdf).isFile()) {
        _services.set_status(QStringLiteral("🔄 Reloading: ") + QFileInfo(pdf).fileName() +
                             QStringLiteral(" …"));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        _refresh_project_tab_ui(pdf, pending);
        _loader.load_pdf(pdf);
    } else {
        if (!pdf.isEmpty()) {
            _services.dialogs().message(
                _project_tab.window(), Dialogs::Icon::Warning, QStringLiteral("Source File Missing"),
                QStringLiteral("⚠️ The session references a file that no longer exists:\n") + pdf +
                    QStringLiteral("\n\nPlease manually reload the AI/PDF source."));
            // Start then reports the missing file instead of resuming the old one.
            _state.set_source_path(pdf);
        }
        _refresh_project_tab_ui(pdf, pending);
    }

    add_recent_session(path);
    _set_title(path);
    if (source_missing)
        _services.set_status(QStringLiteral("⚠️ Session loaded without its source: ") +
                             QFileInfo(path).fileName() + QStringLiteral(" — ") + QFileInfo(pdf).fileName() +
                             QStringLiteral(" not found"));
    else
        _services.set_status(QStringLiteral("✅ Session loaded: ") + QFileInfo(path).fileName());
    emit _state.session_loaded();
    emit session_loaded();
}

void SessionController::_refresh_project_tab_ui(const QString &pdf_path, int pending_index)
{
    _project_tab.refresh_from_session(pdf_path);
    _handoff.force_reload();

    // The pending product becomes the active one everywhere with its ROI (none when
    // it holds none) and groups. Outside the list no product is active, the session's
    // own ROI stays and the group tree is emptied: nothing is stored into a record
    // that was not loaded.
    const RecordList &products = _state.products();
    const bool pending_valid = pending_index >= 0 && pending_index < static_cast<int>(products.size());
    std::optional<NormRect> roi = _state.roi();
    Json groups = Json::array();
    if (pending_valid) {
        const Record &rec = *products[static_cast<size_t>(pending_index)];
        const auto stored = record_roi(rec);
        roi = stored ? std::optional<NormRect>(NormRect{(*stored)[0], (*stored)[1], (*stored)[2], (*stored)[3]})
                     : std::nullopt;
        groups = record_shader_groups(rec);
    }
    _state.activate_product(pending_valid ? pending_index : -1, roi, std::move(groups));
}

void SessionController::_build_recent_menu(QMenu &menu)
{
    menu.clear();
    const QStringList recent = read_recent_sessions();
    if (recent.isEmpty()) {
        QAction *none = menu.addAction(QStringLiteral("(No recent sessions)"));
        none->setEnabled(false);
        return;
    }
    for (const QString &path : recent) {
        QAction *a = menu.addAction(QStringLiteral("  ") + QFileInfo(path).fileName());
        connect(a, &QAction::triggered, this, [this, path] {
            guarded(_services, "_load_session_from_path", [&] { _load_session_from_path(path); });
        });
    }
    menu.addSeparator();
    QAction *clear = menu.addAction(QStringLiteral("🗑  Clear Recent List"));
    QMenu *m = &menu;
    connect(clear, &QAction::triggered, this, [this, m] {
        clear_recent_sessions();
        _build_recent_menu(*m);
    });
}

} // namespace zentile
