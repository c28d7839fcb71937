// The frame's tab navigation: previous / next buttons, tab accents and the
// handling of every change of the current tab.

#include "ui/main_window/zentile_app.h"

#include "ui/common/tab_warmup.h"
#include "ui/main_window/frame_rules.h"
#include "ui/main_window/frame_tabs.h"
#include "ui/main_window/nav_visibility.h"
#include "ui/setup/setup_tab.h"

#include <QColor>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>

namespace zentile {

namespace {

// After the tab entered has painted and its hand-off has started.
constexpr int kTabWarmupDelayMs = 250;

} // namespace

std::vector<int> ZentileApp::_visible_tabs() const
{
    std::vector<int> visible;
    for (int i = 0; i < _main_tabs->count(); ++i)
        if (_main_tabs->isTabVisible(i))
            visible.push_back(i);
    return visible;
}

void ZentileApp::_go_prev_tab()
{
    if (const auto i = neighbour_tab(_visible_tabs(), _main_tabs->currentIndex(), -1))
        _main_tabs->setCurrentIndex(*i);
}

void ZentileApp::_go_next_tab()
{
    if (const auto i = neighbour_tab(_visible_tabs(), _main_tabs->currentIndex(), +1))
        _main_tabs->setCurrentIndex(*i);
}

void ZentileApp::_update_nav_buttons(int index)
{
    const auto nav = nav_visibility(_visible_tabs(), index);
    if (!nav)
        return;
    _btn_prev_tab->setVisible(nav->prev);
    _btn_next_tab->setVisible(nav->next);
}

void ZentileApp::_update_tab_colors(int index)
{
    QTabBar *bar = _main_tabs->tabBar();
    const int current = _main_tabs->currentIndex();
    for (int i = 0; i < _main_tabs->count(); ++i) {
        if (!_main_tabs->isTabVisible(i))
            continue;
        bar->setTabTextColor(i, i == current ? QColor::fromString(_tab_colors.value(i, tab_accent(i)))
                                             : QColor::fromString(QStringLiteral("#888")));
    }
    // the bar alone takes the accent, and only when it changes: a sheet set on the
    // tab widget would re-style every page below it
    qobject_cast<FrameTabs *>(_main_tabs)
        ->set_bar_style(main_tabs_style(_tab_colors.value(index, tab_accent(index))));
}

void ZentileApp::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    _tab_warmup->schedule(kTabWarmupDelayMs);
}

void ZentileApp::_on_main_tab_changed(int index)
{
    _update_tab_colors(index);
    _update_nav_buttons(index);
    _btn_setup_corner->setChecked(_main_tabs->widget(index) == _setup_tab);
    if (index == TAB_MASK_DESIGNER)
        _visited_mask_designer = true;
    _tab_warmup->schedule(kTabWarmupDelayMs);
}

} // namespace zentile
