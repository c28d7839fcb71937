// The frame's wiring: the application's controllers attached to the panes, the
// header's source path, and the window-wide shortcuts.

#include "ui/main_window/zentile_app.h"

#include "core/project/project_state.h"
#include "ui/canvas/workspace_pane.h"
#include "ui/main_window/application.h"
#include "ui/main_window/return_key_guard.h"
#include "ui/mask_designer/mask_designer_page.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

namespace zentile {

void ZentileApp::_attach_controllers()
{
    _app.attach({*_project_tab, *_mask_designer, *_staging_tab, *_shader_studio}, *this);
    _build_recent_menu();

    connect(&_app.state(), &ProjectState::source_path_changed, _file_path_label, [this](const QString &path) {
        _file_path_label->setText(path.isEmpty() ? QStringLiteral("No file loaded") : path);
    });
}

void ZentileApp::_build_shortcuts()
{
    auto add = [this](QKeySequence keys, const char *where, std::function<void()> body) {
        auto *sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this,
                [this, where, body = std::move(body)] { _guarded(where, body); });
    };
    // Return stays with text fields, spin boxes, combo boxes, pop-ups and dialogs
    new ReturnKeyGuard(this);
    add(QKeySequence(Qt::Key_Return), "add_selection_to_group", [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::Key_Enter), "add_selection_to_group", [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), "undo", [this] { _mask_designer->workspace()->undo(); });

    struct Nudge
    {
        Qt::Key key;
        double dx;
        double dy;
    };
    static const Nudge nudges[] = {{Qt::Key_Left, -1, 0},
                                   {Qt::Key_Right, 1, 0},
                                   {Qt::Key_Up, 0, -1},
                                   {Qt::Key_Down, 0, 1}};
    for (const Nudge &n : nudges) {
        add(QKeySequence(n.key), "nudge", [this, n] { _nudge_selected_shapes(n.dx * 0.002, n.dy * 0.002); });
        add(QKeySequence(Qt::SHIFT | n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.01, n.dy * 0.01); });
    }
}

void ZentileApp::_nudge_selected_shapes(double dx, double dy)
{
    _mask_designer->workspace()->nudge_selected_shapes(dx, dy);
}

} // namespace zentile
