#include "ui/main_window/frame_tabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include <algorithm>

namespace zentile {

namespace {

// The frame's tab style pads titles by 30 px on each side; never below 12.
constexpr int kFullSidePadding = 30;
constexpr int kLeastSidePadding = 12;

class FrameTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

    QString painted_text(int index) const
    {
        QStyleOptionTab tab;
        initStyleOption(&tab, index);
        return tab.text;
    }

    // The frame's sheet with the side padding that lets the visible titles fit in
    // `room` px, between the least and the full padding.
    void set_style(const QString &frame_style, int room)
    {
        int tabs = 0;
        int hinted = 0;
        for (int i = 0; i < count(); ++i)
            if (isTabVisible(i)) {
                ++tabs;
                hinted += tabSizeHint(i).width();
            }
        int padding = _side_padding;
        if (tabs > 0 && room > 0) {
            const int titles = hinted - 2 * _side_padding * tabs;
            padding = std::clamp((room - titles) / (2 * tabs), kLeastSidePadding, kFullSidePadding);
        }
        if (padding == _side_padding && frame_style == _frame_style)
            return;
        _side_padding = padding;
        _frame_style = frame_style;
        // as specific as the frame's rule and after it: it wins for these two values
        setStyleSheet(padding == kFullSidePadding
                          ? frame_style
                          : frame_style +
                                QStringLiteral("QTabBar#%1::tab { padding-left: %2px; padding-right: %2px; }")
                                    .arg(objectName())
                                    .arg(padding));
    }

    [[nodiscard]] const QString &frame_style() const { return _frame_style; }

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

private:
    int _side_padding = kFullSidePadding;
    QString _frame_style;
};

} // namespace

FrameTabs::FrameTabs(QWidget *parent) : QTabWidget(parent)
{
    auto *bar = new FrameTabBar(this);
    // the frame's tab style reaches this bar only, not the tabs inside the pages
    bar->setObjectName(QStringLiteral("main_tab_bar"));
    setTabBar(bar);
}

void FrameTabs::set_bar_style(const QString &frame_style)
{
    static_cast<FrameTabBar *>(tabBar())->set_style(frame_style, _room());
}

QString FrameTabs::painted_tab_text(int index) const
{
    return static_cast<const FrameTabBar *>(tabBar())->painted_text(index);
}

void FrameTabs::resizeEvent(QResizeEvent *event)
{
    _fit_tab_padding();
    QTabWidget::resizeEvent(event);
}

void FrameTabs::showEvent(QShowEvent *event)
{
    _fit_tab_padding();
    QTabWidget::showEvent(event);
}

void FrameTabs::_fit_tab_padding()
{
    auto *bar = static_cast<FrameTabBar *>(tabBar());
    bar->set_style(bar->frame_style(), _room());
}

int FrameTabs::_room() const
{
    int room = width();
    if (const QWidget *corner = cornerWidget(Qt::TopRightCorner); corner && !corner->isHidden())
        room -= corner->sizeHint().width();
    // the bar's base line takes a few pixels
    return room - 4;
}

} // namespace zentile
