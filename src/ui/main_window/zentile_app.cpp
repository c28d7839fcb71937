#include "ui/main_window/zentile_app.h"

#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/canvas/interactive_label.h"
#include "ui/main_window/dark_style.h"
#include "ui/main_window/debug_log.h"
#include "ui/common/dialogs.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/opengl_probe.h"
#include "ui/main_window/window_services.h"
#include "ui/project/project_tab.h"
#include "ui/setup/setup_tab.h"
#include "ui/staging/staging_widget.h"
#include "ui/studio/shader_studio_widget.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <shobjidl.h>
#endif

#include <chrono>
#include <exception>

namespace zentile {

namespace {

QString main_tabs_style(const QString &accent)
{
    return QStringLiteral("QTabWidget::pane { border: none; }"
                          "QTabBar::tab { background: #222; color: #888; padding: 10px 30px;"
                          " font-size: 14px; font-weight: bold; }"
                          "QTabBar::tab:selected { background: #333; color: white;"
                          " border-top: 3px solid %1; }")
        .arg(accent);
}

QString roi_toggle_style(const QString &checked_color)
{
    return QStringLiteral(
               "QPushButton { background-color: #3B3B3B; color: #CCC; border: 1px solid #555;"
               " padding: 4px 8px; border-radius: 4px; font-weight: normal; }"
               "QPushButton:hover, QPushButton:checked { background-color: %1; color: white; }"
               "QPushButton:checked { font-weight: bold; }")
        .arg(checked_color);
}

QString roi_push_style(const char *bg, const char *fg, const char *border, const char *hover_bg,
                       const char *hover_border)
{
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                          " padding: 4px 8px; border-radius: 4px; font-weight: normal; }"
                          "QPushButton:hover { background-color: %4; color: white;"
                          " border: 1px solid %5; }")
        .arg(QLatin1String(bg), QLatin1String(fg), QLatin1String(border),
             QLatin1String(hover_bg), QLatin1String(hover_border));
}

QPushButton *make_roi_button(const QString &text, const QString &tooltip, bool checkable,
                             const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCheckable(checkable);
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style);
    return b;
}

// The three round background buttons beside a canvas.
QHBoxLayout *make_swatches(InteractiveLabel *canvas, int size, QWidget *parent)
{
    struct Swatch
    {
        const char *color;
        const char *tip;
    };
    static const Swatch swatches[] = {
        {"#000", "Black Background"},
        {"#333", "Dark Gray Background"},
        {"#CCC", "Light Background (Checks)"},
    };
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    for (const auto &s : swatches) {
        const QString color = QLatin1String(s.color);
        auto *b = new QPushButton(parent);
        b->setFixedSize(size, size);
        b->setToolTip(QLatin1String(s.tip));
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid "
                                        "#666; border-radius: %2px; padding: 0px; }")
                             .arg(color)
                             .arg(size / 2));
        QObject::connect(b, &QPushButton::clicked, canvas,
                         [canvas, color] { canvas->set_bg(color); });
        row->addWidget(b);
    }
    return row;
}

QLabel *make_title(const QString &text, const char *color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: bold; color: %1;")
                         .arg(QLatin1String(color)));
    return l;
}

} // namespace

ZentileApp::ZentileApp(QWidget *parent)
    : QMainWindow(parent), _dialogs(std::make_unique<QtDialogs>()),
      _state(new ProjectState(this)),
      _services(std::make_unique<WindowServices>([this] { return status_bar; },
                                                 [this] { return progress_bar; },
                                                 [this]() -> Dialogs & { return *_dialogs; }))
{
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



void ZentileApp::set_dialogs(std::unique_ptr<Dialogs> dialogs)
{
    if (dialogs)
        _dialogs = std::move(dialogs);
}

void ZentileApp::_guarded(const char *where, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        const QString text = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
        if (status_bar)
            status_bar->setText(text);
        log_line("[UI]", std::string(where) + ": " + e.what());
    } catch (...) {
        if (status_bar)
            status_bar->setText(QStringLiteral("Error: unknown failure"));
        log_line("[UI]", std::string(where) + ": unknown failure");
    }
}

void ZentileApp::_build_menu_bar()
{
    QMenuBar *bar = menuBar();
    bar->setStyleSheet(QString::fromUtf8(MENU_BAR_STYLE));
    QMenu *file = bar->addMenu(QStringLiteral("  📁  File  "));

    QAction *save = file->addAction(QStringLiteral("💾  Save Session"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this,
            [this] { _guarded("save_session", [this] { save_session(); }); });

    QAction *open = file->addAction(QStringLiteral("📂  Open Session…"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(open, &QAction::triggered, this,
            [this] { _guarded("load_session", [this] { load_session(); }); });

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
    file_path_label = new QLabel(QStringLiteral("No file loaded"), central);
    file_path_label->setStyleSheet(QStringLiteral("color: #888888; font-style: italic;"));
    file_path_label->setTextFormat(Qt::PlainText);
    file_path_label->hide();
    header->addWidget(file_path_label);
    layout->addLayout(header);

    // Tabs; the project tab comes last and goes in front.
    main_tabs = new QTabWidget(central);
    main_tabs->setStyleSheet(main_tabs_style(tab_accent(TAB_MASK_DESIGNER)));
    main_tabs->addTab(_build_mask_designer(), QStringLiteral("MASK DESIGNER"));
    staging_tab = new StagingWidget(main_tabs);
    main_tabs->addTab(staging_tab, QStringLiteral("PREVIEW PROJECTION"));
    shader_studio = new ShaderStudioWidget(state(), services(), main_tabs);
    main_tabs->addTab(shader_studio, QStringLiteral("SHADER STUDIO"));
    setup_tab = new SetupTab(this);
    main_tabs->addTab(setup_tab, QStringLiteral("⚙️ SETUP / PLUGINS"));
    project_tab = new ProjectTab(this, main_tabs);
    main_tabs->insertTab(TAB_PROJECT, project_tab, QStringLiteral("⬡ PROJECT"));
    main_tabs->setTabVisible(main_tabs->indexOf(setup_tab), false);

    btn_setup_corner = new QPushButton(QStringLiteral("⚙️ SETUP / PLUGINS"), main_tabs);
    btn_setup_corner->setCheckable(true);
    btn_setup_corner->setCursor(Qt::PointingHandCursor);
    btn_setup_corner->setStyleSheet(QString::fromUtf8(SETUP_CORNER_STYLE));
    main_tabs->setCornerWidget(btn_setup_corner, Qt::TopRightCorner);
    connect(btn_setup_corner, &QPushButton::clicked, this, [this] {
        _guarded("setup corner", [this] {
            main_tabs->setCurrentWidget(setup_tab);
            // a click on the checked button must not leave it unchecked on the setup tab
            btn_setup_corner->setChecked(main_tabs->currentWidget() == setup_tab);
        });
    });
    layout->addWidget(main_tabs, 1);

    // Wiring to the other tabs.
    connect(staging_tab, &StagingWidget::projection_changed, staging_tab->viewer,
            &USDViewerWidget::apply_projection);
    btn_generate = shader_studio->btn_generate_masks;
    btn_generate->setEnabled(false);
    connect(btn_generate, &QPushButton::clicked, this,
            [this] { _guarded("on_generate_clicked", [this] { on_generate_clicked(); }); });

    // Bottom bar.
    auto *bottom = new QHBoxLayout;
    btn_prev_tab = new QPushButton(QStringLiteral("◂ PREVIOUS"), central);
    btn_next_tab = new QPushButton(QStringLiteral("NEXT ▸"), central);
    for (QPushButton *b : {btn_prev_tab, btn_next_tab}) {
        b->setStyleSheet(QString::fromUtf8(NAV_BUTTON_STYLE));
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(btn_prev_tab, &QPushButton::clicked, this,
            [this] { _guarded("_go_prev_tab", [this] { _go_prev_tab(); }); });
    connect(btn_next_tab, &QPushButton::clicked, this,
            [this] { _guarded("_go_next_tab", [this] { _go_next_tab(); }); });
    progress_bar = new QProgressBar(central);
    progress_bar->setFixedHeight(30);
    progress_bar->setAlignment(Qt::AlignCenter);
    progress_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { color: white; text-align: center; height: 30px; }"
        "QProgressBar::chunk { background-color: #00A3FF; }"));
    QSizePolicy keep = progress_bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    progress_bar->setSizePolicy(keep);
    progress_bar->hide();
    bottom->addWidget(btn_prev_tab);
    bottom->addWidget(progress_bar, 1);
    bottom->addWidget(btn_next_tab);
    layout->addLayout(bottom);

    status_bar = new QLabel(QStringLiteral("Ready"), central);
    status_bar->setStyleSheet(QStringLiteral("color: #666666; font-size: 11px;"));
    layout->addWidget(status_bar);

    _build_shortcuts();

    // Every tab exists now: only from here on may a tab change run its handling.
    connect(main_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        _guarded("_update_tab_colors", [this, i] { _update_tab_colors(i); });
    });
    connect(main_tabs, &QTabWidget::currentChanged, this, [this](int i) {
        _guarded("_on_main_tab_changed", [this, i] { _on_main_tab_changed(i); });
    });

    const int first = start_tab(QFileInfo::exists(setup_tab->dcc_path_file));
    if (main_tabs->currentIndex() == first)
        _on_main_tab_changed(first);
    else
        main_tabs->setCurrentIndex(first);
}

QWidget *ZentileApp::_build_mask_designer()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    mask_splitter = new QSplitter(Qt::Horizontal, page);
    mask_splitter->setHandleWidth(8);
    mask_splitter->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: #222; margin: 0px 4px; }"));
    mask_splitter->addWidget(_build_left_pane());
    mask_splitter->addWidget(_build_center_pane());
    mask_splitter->addWidget(_build_right_pane());
    mask_splitter->addWidget(_build_construction_pane());
    mask_splitter->setChildrenCollapsible(false);
    for (int i = 0; i < mask_splitter->count(); ++i)
        mask_splitter->setCollapsible(i, false);
    mask_splitter->setSizes({390, 800, 280, 280});
    layout->addWidget(mask_splitter);
    return page;
}

QWidget *ZentileApp::_build_left_pane()
{
    left_wrapper = new QWidget;
    auto *layout = new QVBoxLayout(left_wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    advanced_box = new QGroupBox(QStringLiteral("▸ ADVANCED"), left_wrapper);
    advanced_box->setCheckable(true);
    advanced_box->setChecked(false);
    advanced_box->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #444; border-radius: 4px; background: #1A1A1A;"
        " color: #888; margin-top: 14px; padding-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; color: #888; }"
        "QGroupBox::indicator { width: 0px; height: 0px; }"));
    auto *box_layout = new QVBoxLayout(advanced_box);
    source_tabs = new QTabWidget(advanced_box);
    source_tabs->setMinimumWidth(300);
    element_tree = new QTreeWidget(source_tabs);
    color_list = new QListWidget(source_tabs);
    color_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    source_tabs->addTab(element_tree, QStringLiteral("ELEMENTS"));
    source_tabs->addTab(color_list, QStringLiteral("INKS / COLORS"));
    source_tabs->hide();
    box_layout->addWidget(source_tabs);
    layout->addWidget(advanced_box);
    layout->addStretch(1);
    connect(advanced_box, &QGroupBox::toggled, this, [this](bool on) {
        _guarded("_on_advanced_toggled", [this, on] { _on_advanced_toggled(on); });
    });
    return left_wrapper;
}

QWidget *ZentileApp::_build_center_pane()
{
    center_wrapper = new QWidget;
    center_wrapper->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(center_wrapper);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("INTERACTIVE WORKSPACE"), center_wrapper));
    top->addStretch(1);
    btn_fullscreen = new QPushButton(QStringLiteral("⛶ Fullscreen"), center_wrapper);
    btn_fullscreen->setCheckable(true);
    btn_fullscreen->setObjectName(QStringLiteral("SecondaryBtn"));
    btn_fullscreen->setCursor(Qt::PointingHandCursor);
    connect(btn_fullscreen, &QPushButton::toggled, this, [this](bool on) {
        _guarded("toggle_fullscreen_mask", [this, on] { toggle_fullscreen_mask(on); });
    });
    top->addWidget(btn_fullscreen);
    auto *hint = new QLabel(QStringLiteral("Click elements to assign to group"), center_wrapper);
    hint->setStyleSheet(QStringLiteral("color: #00A3FF; font-size: 11px;"));
    top->addWidget(hint);
    layout->addLayout(top);

    shape_toolbar = new QWidget(center_wrapper);
    layout->addWidget(shape_toolbar);

    preview_label = new InteractiveLabel(center_wrapper);
    layout->addWidget(preview_label, 1);

    auto *roi_bar = new QHBoxLayout;
    btn_roi_mode = make_roi_button(
        QStringLiteral("Define ROI"),
        QStringLiteral("Click here, then click and drag over the view to draw a green rectangle "
                       "defining the crop area to export. Only the area inside will be generated."),
        true, roi_toggle_style(QStringLiteral("#00A3FF")), center_wrapper);
    btn_multi_roi = make_roi_button(
        QStringLiteral("📦 Box Unwrap Mode"),
        QStringLiteral(
            "Activate Box Unwrap mode to draw multiple magnetic ROIs for packaging faces."),
        true, roi_toggle_style(QStringLiteral("#FF8C00")), center_wrapper);
    btn_save_roi = make_roi_button(
        QStringLiteral("Save ROI"), QStringLiteral("Save the current active ROI cropping area."),
        false, roi_push_style("#1A3A28", "#AEE2C2", "#2B5E41", "#275E3D", "#3AA166"),
        center_wrapper);
    btn_load_roi = make_roi_button(
        QStringLiteral("Load ROI"), QStringLiteral("Load a saved ROI cropping area."), false,
        roi_push_style("#3D2D1B", "#EAD0AC", "#684C2D", "#5C4327", "#996F3F"), center_wrapper);
    btn_reset_roi = make_roi_button(
        QStringLiteral("Reset ROI"),
        QStringLiteral(
            "Clear the current active ROI cropping area to export the full page bounds."),
        false, roi_push_style("#381B1B", "#E8A8A8", "#602D2D", "#5E2A2A", "#8B3E3E"),
        center_wrapper);
    for (QPushButton *b : {btn_roi_mode, btn_multi_roi, btn_save_roi, btn_load_roi, btn_reset_roi})
        roi_bar->addWidget(b);
    roi_bar->addStretch(1);
    roi_bar->addLayout(make_swatches(preview_label, 22, center_wrapper));
    layout->addLayout(roi_bar);
    return center_wrapper;
}

QWidget *ZentileApp::_build_right_pane()
{
    right_wrapper = new QWidget;
    auto *layout = new QVBoxLayout(right_wrapper);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addWidget(make_title(QStringLiteral("🎯 TARGET 3D PRODUCT / VARIANT:"), "#00A3FF",
                                 right_wrapper));
    active_asset_combo = new QComboBox(right_wrapper);
    active_asset_combo->setStyleSheet(QStringLiteral(
        "QComboBox { color: white; font-weight: bold; background-color: #1E3A5F;"
        " border: 1px solid #55B5FF; }"));
    layout->addWidget(active_asset_combo);

    auto *variants = new QHBoxLayout;
    btn_duplicate_variant = new QPushButton(QStringLiteral("+ Duplicate Default"), right_wrapper);
    btn_rename_variant = new QPushButton(QStringLiteral("Rename"), right_wrapper);
    btn_delete_variant = new QPushButton(QStringLiteral("- Delete"), right_wrapper);
    btn_delete_variant->setStyleSheet(QStringLiteral("QPushButton { background-color: #500; }"));
    for (QPushButton *b : {btn_duplicate_variant, btn_rename_variant, btn_delete_variant})
        variants->addWidget(b);
    layout->addLayout(variants);

    auto *thumb_box = new QWidget(right_wrapper);
    thumb_box->setFixedHeight(148);
    auto *thumb_layout = new QVBoxLayout(thumb_box);
    thumb_layout->setContentsMargins(0, 0, 0, 0);
    product_thumbnail = new QWidget(thumb_box);
    product_thumbnail->setFixedSize(180, 120);
    thumb_layout->addWidget(product_thumbnail, 0, Qt::AlignHCenter);
    auto *thumb_hint = new QLabel(QStringLiteral("📐 ROI should look like this"), thumb_box);
    thumb_hint->setStyleSheet(
        QStringLiteral("color: #00CC44; font-size: 9px; font-weight: bold;"));
    thumb_layout->addWidget(thumb_hint, 0, Qt::AlignHCenter);
    layout->addWidget(thumb_box);

    layout->addWidget(make_title(QStringLiteral("SHADER GROUPS (TEXTURE SETS)"), "#666",
                                 right_wrapper));
    group_list = new QTreeWidget(right_wrapper);
    group_list->setHeaderHidden(true);
    group_list->setMinimumWidth(200);
    group_list->setContextMenuPolicy(Qt::CustomContextMenu);
    group_list->setStyleSheet(QStringLiteral(
        "QTreeWidget::item:selected { background-color: #00A3FF; color: white; }"));
    layout->addWidget(group_list, 1);

    btn_add_to_group = new QPushButton(QStringLiteral("➕ Add Selected to Group →"), right_wrapper);
    btn_add_to_group->setStyleSheet(QStringLiteral(
        "QPushButton { color: #AED6F1; background-color: #1A5276; border: 1px solid #2E86C1; }"));
    connect(btn_add_to_group, &QPushButton::clicked, this,
            [this] { _guarded("add_selection_to_group", [this] { add_selection_to_group(); }); });
    layout->addWidget(btn_add_to_group);

    auto *groups = new QHBoxLayout;
    btn_new_group = new QPushButton(QStringLiteral("+ New"), right_wrapper);
    btn_new_group->setObjectName(QStringLiteral("SecondaryBtn"));
    btn_rename_group = new QPushButton(QStringLiteral("Rename"), right_wrapper);
    btn_delete_group = new QPushButton(QStringLiteral("Delete"), right_wrapper);
    btn_delete_group->setStyleSheet(
        QStringLiteral("QPushButton { color: #FFB0B0; background-color: #8B2020; }"));
    for (QPushButton *b : {btn_new_group, btn_rename_group, btn_delete_group})
        groups->addWidget(b);
    layout->addLayout(groups);

    auto *studio_hint =
        new QLabel(QStringLiteral("💡 Manage materials in the\nSHADER STUDIO tab"), right_wrapper);
    studio_hint->setAlignment(Qt::AlignCenter);
    studio_hint->setStyleSheet(QStringLiteral("color: #555; font-size: 10px;"));
    layout->addWidget(studio_hint);
    return right_wrapper;
}

QWidget *ZentileApp::_build_construction_pane()
{
    construction_wrapper = new QWidget;
    auto *layout = new QVBoxLayout(construction_wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(make_title(QStringLiteral("FINAL MASK CONSTRUCTION"), "#00A3FF",
                                 construction_wrapper));
    auto *frame = new QFrame(construction_wrapper);
    frame->setObjectName(QStringLiteral("mask_frame"));
    frame->setMinimumWidth(200);
    // by name: the canvas inside is a QFrame too and must not get the border
    frame->setStyleSheet(QStringLiteral("QFrame#mask_frame { background-color: black;"
                                        " border: 2px solid #333; border-radius: 8px; }"));
    auto *frame_layout = new QVBoxLayout(frame);
    group_preview_label = new InteractiveLabel(frame);
    group_preview_label->setText(QStringLiteral("Combined Mask"));
    frame_layout->addWidget(group_preview_label, 1);
    auto *swatches = make_swatches(group_preview_label, 18, frame);
    swatches->insertStretch(0, 1);
    frame_layout->addLayout(swatches);
    layout->addWidget(frame, 1);
    return construction_wrapper;
}

void ZentileApp::_build_shortcuts()
{
    auto add = [this](QKeySequence keys, const char *where, std::function<void()> body) {
        auto *sc = new QShortcut(keys, this);
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this,
                [this, where, body = std::move(body)] { _guarded(where, body); });
    };
    add(QKeySequence(Qt::Key_Return), "add_selection_to_group",
        [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::Key_Enter), "add_selection_to_group",
        [this] { add_selection_to_group(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Z), "undo", [this] { preview_label->undo(); });

    struct Nudge
    {
        Qt::Key key;
        double dx;
        double dy;
    };
    static const Nudge nudges[] = {
        {Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
    for (const Nudge &n : nudges) {
        add(QKeySequence(n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.002, n.dy * 0.002); });
        add(QKeySequence(Qt::SHIFT | n.key), "nudge",
            [this, n] { _nudge_selected_shapes(n.dx * 0.01, n.dy * 0.01); });
    }
}

void ZentileApp::_nudge_selected_shapes(double dx, double dy)
{
    bool any = false;
    for (const auto &shape : preview_label->shapes)
        any = any || shape->selected;
    if (!any)
        return;
    preview_label->push_undo();
    for (const auto &shape : preview_label->shapes)
        if (shape->selected)
            shape->move(dx, dy);
    emit preview_label->shapes_changed();
    preview_label->update();
}

void ZentileApp::toggle_fullscreen_mask(bool checked)
{
    for (QWidget *pane : {left_wrapper, right_wrapper, construction_wrapper})
        pane->setVisible(!checked);
    btn_fullscreen->setText(checked ? QStringLiteral("🗗 Restaurer")
                                    : QStringLiteral("⛶ Fullscreen"));
}

void ZentileApp::_on_advanced_toggled(bool checked)
{
    source_tabs->setVisible(checked);
    advanced_box->setTitle(checked ? QStringLiteral("▾ ADVANCED  (ELEMENTS / INKS)")
                                   : QStringLiteral("▸ ADVANCED"));
    // the open box takes the pane's height; the closed one stays a title row
    if (auto *box = qobject_cast<QBoxLayout *>(left_wrapper->layout()))
        box->setStretchFactor(advanced_box, checked ? 1 : 0);
}

std::vector<int> ZentileApp::_visible_tabs() const
{
    std::vector<int> visible;
    for (int i = 0; i < main_tabs->count(); ++i)
        if (main_tabs->isTabVisible(i))
            visible.push_back(i);
    return visible;
}

void ZentileApp::_go_prev_tab()
{
    if (const auto i = neighbour_tab(_visible_tabs(), main_tabs->currentIndex(), -1))
        main_tabs->setCurrentIndex(*i);
}

void ZentileApp::_go_next_tab()
{
    if (const auto i = neighbour_tab(_visible_tabs(), main_tabs->currentIndex(), +1))
        main_tabs->setCurrentIndex(*i);
}

void ZentileApp::_update_nav_buttons(int index)
{
    const auto nav = nav_visibility(_visible_tabs(), index);
    if (!nav)
        return;
    btn_prev_tab->setVisible(nav->prev);
    btn_next_tab->setVisible(nav->next);
}

void ZentileApp::_update_tab_colors(int index)
{
    QTabBar *bar = main_tabs->tabBar();
    const int current = main_tabs->currentIndex();
    for (int i = 0; i < main_tabs->count(); ++i) {
        if (!main_tabs->isTabVisible(i))
            continue;
        bar->setTabTextColor(i, i == current
                                    ? QColor::fromString(_tab_colors.value(i, tab_accent(i)))
                                    : QColor::fromString(QStringLiteral("#888")));
    }
    main_tabs->setStyleSheet(main_tabs_style(_tab_colors.value(index, tab_accent(index))));
}

void ZentileApp::_on_main_tab_changed(int index)
{
    _update_tab_colors(index);
    _update_nav_buttons(index);
    btn_setup_corner->setChecked(main_tabs->widget(index) == setup_tab);
    if (index == TAB_MASK_DESIGNER)
        _visited_mask_designer = true;
}

void ZentileApp::log_debug(const QString &msg)
{
    _services->log_debug(msg);
}

void ZentileApp::save_session() {}

void ZentileApp::load_session() {}

void ZentileApp::_build_recent_menu() {}

void ZentileApp::add_selection_to_group() {}

void ZentileApp::on_generate_clicked() {}

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Groups the taskbar entry under the application's own id; a failure changes nothing.
    SetCurrentProcessExplicitAppUserModelID(L"nimbrel.zentile.v2");
#endif
    QApplication app(argc, argv);
    // decides once whether the product thumbnail can draw with OpenGL
    (void)opengl_probe();
    ZentileApp window;
    window.show();
    return app.exec();
}

} // namespace zentile
