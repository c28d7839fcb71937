#include "ui/main_window/frame_tabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

namespace zentile {

namespace {

class FrameTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const int current = currentIndex();
        if (current < 0 || isTabVisible(current)) {
            QTabBar::paintEvent(event);
            return;
        }
        // The toolkit draws the current tab last even when it is hidden: draw only
        // the visible tabs, as unselected ones.
        QStylePainter painter(this);
        for (int i = 0; i < count(); ++i) {
            if (!isTabVisible(i))
                continue;
            QStyleOptionTab tab;
            initStyleOption(&tab, i);
            painter.drawControl(QStyle::CE_TabBarTab, tab);
        }
    }
};

} // namespace

FrameTabs::FrameTabs(QWidget *parent) : QTabWidget(parent)
{
    auto *bar = new FrameTabBar(this);
    // the frame's tab style reaches this bar only, not the tabs inside the pages
    bar->setObjectName(QStringLiteral("main_tab_bar"));
    setTabBar(bar);
}

} // namespace zentile
