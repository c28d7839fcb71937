#include "ui/main_window/zentile_app.h"

#include "core/project/project_state.h"
#include "core/util/memory.h"
#include "core/util/paths.h"
#include "ui/common/dark_style.h"
#include "ui/common/tab_warmup.h"
#include "ui/common/guarded.h"
#include "ui/common/opengl_probe.h"
#include "ui/common/services.h"
#include "ui/groups/mask_only_generation.h"
#include "ui/groups/shader_groups_controller.h"
#include "ui/main_window/application.h"
#include "ui/main_window/frame_progress_bar.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/frame_tabs.h"
#include "ui/mask_designer/mask_designer_page.h"
#include "ui/project/project_tab.h"
#include "ui/project/session_controller.h"
#include "ui/setup/setup_tab.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#endif

namespace zentile {

ZentileApp::ZentileApp(Application &app, QWidget *parent) : QMainWindow(parent), _app(app)
{
    apply_dark_style(*qApp);
    setWindowTitle(QStringLiteral("Zentile v1.6.2"));
    const QString icon = resources_dir() + QStringLiteral("/icon.ico");
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));
    resize(1400, 850);
    setMinimumSize(950, 650);

    for (int i = TAB_PROJECT; i <= TAB_STUDIO; ++i)
        _tab_colors.insert(i, tab_accent(i));

    _build_menu_bar();
    init_ui();
}

// The loader's and the export's workers are waited for by their owners, which go
// before the panes they borrow.
ZentileApp::~ZentileApp()
{
    _app.detach();
    _app.set_status_widgets(nullptr, nullptr);
}

void ZentileApp::_guarded(const char *where, const std::function<void()> &body)
{
    guarded(_app.services(), where, body);
}

void ZentileApp::_build_menu_bar()
{
    QMenuBar *bar = menuBar();
    bar->setStyleSheet(QString::fromUtf8(MENU_BAR_STYLE));
    QMenu *file = bar->addMenu(QStringLiteral("  📁  File  "));

    QAction *save = file->addAction(QStringLiteral("💾  Save Session"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] { _guarded("save_session", [this] { save_session(); }); });

    QAction *open = file->addAction(QStringLiteral("📂  Open Session…"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this, [this] { _guarded("load_session", [this] { load_session(); }); });

    file->addSeparator();
    _recent_menu = file->addMenu(QStringLiteral("  🕐  Recent Sessions"));
    connect(_recent_menu, &QMenu::aboutToShow, this,
            [this] { _guarded("_build_recent_menu", [this] { _build_recent_menu(); }); });
    _build_recent_menu();

    file->addSeparator();
    QAction *exit = file->addAction(QStringLiteral("✕  Exit"));
    exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void ZentileApp::init_ui()
{
    setStyleSheet(QString::fromUtf8(DARK_STYLE));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(8);

    // Header.
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Zentile"), central);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: white;"));
    header->addWidget(title);
    header->addStretch(1);
    _file_path_label = new QLabel(QStringLiteral("No file loaded"), central);
    _file_path_label->setObjectName(QStringLiteral("FilePathLabel"));
    _file_path_label->setStyleSheet(QStringLiteral("color: #888888; font-style: italic;"));
    _file_path_label->setTextFormat(Qt::PlainText);
    _file_path_label->hide();
    header->addWidget(_file_path_label);
    layout->addLayout(header);

    _build_tabs(central);
    layout->addWidget(_main_tabs, 1);
    _tab_warmup = new TabWarmup(*_main_tabs, this);

    // Bottom bar.
    auto *bottom = new QHBoxLayout;
    _btn_prev_tab = new QPushButton(QStringLiteral("◂ PREVIOUS"), central);
    _btn_next_tab = new QPushButton(QStringLiteral("NEXT ▸"), central);
    _btn_prev_tab->setObjectName(QStringLiteral("PrevTabButton"));
    _btn_next_tab->setObjectName(QStringLiteral("NextTabButton"));
    for (QPushButton *b : {_btn_prev_tab, _btn_next_tab}) {
        b->setStyleSheet(QString::fromUtf8(NAV_BUTTON_STYLE));
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(_btn_prev_tab, &QPushButton::clicked, this,
            [this] { _guarded("_go_prev_tab", [this] { _go_prev_tab(); }); });
    connect(_btn_next_tab, &QPushButton::clicked, this,
            [this] { _guarded("_go_next_tab", [this] { _go_next_tab(); }); });
    _progress_bar = new FrameProgressBar(central);
    _progress_bar->setObjectName(QStringLiteral("ProgressBar"));
    _progress_bar->setFixedHeight(30);
    _progress_bar->setAlignment(Qt::AlignCenter);
    _progress_bar->setStyleSheet(QString::fromUtf8(PROGRESS_BAR_STYLE));
    QSizePolicy keep = _progress_bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    _progress_bar->setSizePolicy(keep);
    _progress_bar->hide();
    bottom->addWidget(_btn_prev_tab);
    bottom->addWidget(_progress_bar, 1);
    bottom->addWidget(_btn_next_tab);
    layout->addLayout(bottom);

    _status_bar = new QLabel(QStringLiteral("Ready"), central);
    _status_bar->setObjectName(QStringLiteral("StatusLine"));
    _status_bar->setStyleSheet(QStringLiteral("color: #666666; font-size: 11px;"));
    // failure texts carry file names and reasons: shown whole, never widening the window
    _status_bar->setTextFormat(Qt::PlainText);
    _status_bar->setWordWrap(true);
    layout->addWidget(_status_bar);
    _app.set_status_widgets(_status_bar, _progress_bar);

    _attach_controllers();
    _build_shortcuts();

    // Every tab exists now: only from here on may a tab change run its handling.
    connect(_main_tabs, &QTabWidget::currentChanged, this,
            [this](int i) { _guarded("_update_tab_colors", [this, i] { _update_tab_colors(i); }); });
    connect(_main_tabs, &QTabWidget::currentChanged, this,
            [this](int i) { _guarded("_on_main_tab_changed", [this, i] { _on_main_tab_changed(i); }); });

    const int first = start_tab(QFileInfo::exists(_setup_tab->dcc_path_file()));
    if (_main_tabs->currentIndex() == first)
        _on_main_tab_changed(first);
    else
        _main_tabs->setCurrentIndex(first);
}

void ZentileApp::_build_tabs(QWidget *central)
{
    // The project tab comes last and goes in front.
    _main_tabs = new FrameTabs(central);
    _main_tabs->setObjectName(QStringLiteral("MainTabs"));
    _main_tabs->setStyleSheet(main_tabs_style(tab_accent(TAB_MASK_DESIGNER)));
    _mask_designer = new MaskDesignerPage(_app.state(), _app.services(), _main_tabs);
    _main_tabs->addTab(_mask_designer, QStringLiteral("MASK DESIGNER"));
    _staging_tab = new StagingWidget(_app.state(), _app.services(), _main_tabs);
    _main_tabs->addTab(_staging_tab, QStringLiteral("PREVIEW PROJECTION"));
    _shader_studio = new ShaderStudioWidget(_app.state(), _app.services(), _main_tabs);
    _main_tabs->addTab(_shader_studio, QStringLiteral("SHADER STUDIO"));
    _setup_tab = new SetupTab(_app.services(), this);
    _main_tabs->addTab(_setup_tab, QStringLiteral("⚙️ SETUP / PLUGINS"));
    _project_tab = new ProjectTab(_app.state(), _app.services(), _main_tabs);
    _main_tabs->insertTab(TAB_PROJECT, _project_tab, QStringLiteral("⬡ PROJECT"));
    _main_tabs->setTabVisible(_main_tabs->indexOf(_setup_tab), false);

    _btn_setup_corner = new QPushButton(QStringLiteral("⚙️ SETUP / PLUGINS"), _main_tabs);
    _btn_setup_corner->setObjectName(QStringLiteral("SetupCornerButton"));
    _btn_setup_corner->setCheckable(true);
    _btn_setup_corner->setCursor(Qt::PointingHandCursor);
    _btn_setup_corner->setStyleSheet(QString::fromUtf8(SETUP_CORNER_STYLE));
    _main_tabs->setCornerWidget(_btn_setup_corner, Qt::TopRightCorner);
    connect(_btn_setup_corner, &QPushButton::clicked, this, [this] {
        _guarded("setup corner", [this] {
            _main_tabs->setCurrentWidget(_setup_tab);
            // a click on the checked button must not leave it unchecked on the setup tab
            _btn_setup_corner->setChecked(_main_tabs->currentWidget() == _setup_tab);
        });
    });
}

void ZentileApp::log_debug(const QString &msg)
{
    _app.services().log_debug(msg);
}

void ZentileApp::save_session()
{
    _app.sessions()->save_session();
}

void ZentileApp::load_session()
{
    _app.sessions()->load_session();
}

void ZentileApp::_build_recent_menu()
{
    if (_app.sessions() && _recent_menu)
        _app.sessions()->_build_recent_menu(*_recent_menu);
}

void ZentileApp::add_selection_to_group()
{
    _mask_designer->groups()->add_selection_to_group();
}

void ZentileApp::on_generate_clicked()
{
    _app.mask_only()->on_generate_clicked();
}

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Groups the taskbar entry under the application's own id; a failure changes nothing.
    SetCurrentProcessExplicitAppUserModelID(L"nimbrel.zentile.v2");
#endif
    return_large_buffers_on_free();
    QApplication app(argc, argv);
    // decides once whether the product thumbnail can draw with OpenGL
    (void)opengl_probe();
    Application application;
    ZentileApp window(application);
    window.show();
    return app.exec();
}

} // namespace zentile
