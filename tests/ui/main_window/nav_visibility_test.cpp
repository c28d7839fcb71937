// Which navigation buttons show and where they lead.

#include "ui/main_window/nav_visibility.h"

#include <gtest/gtest.h>

namespace zentile {
namespace {

const std::vector<int> BAR = {0, 1, 2, 3}; // the setup tab (4) is not in the bar

TEST(NavVisibility, ButtonsFollowTheVisibleTabs)
{
    struct Case
    {
        const char *name;
        std::vector<int> visible;
        int index;
        bool prev;
        bool next;
    };
    const Case cases[] = {
        {"project: no previous", BAR, 0, false, true},
        {"mask designer: both", BAR, 1, true, true},
        {"staging: both", BAR, 2, true, true},
        {"studio: no next, setup is not in the bar", BAR, 3, true, false},
        {"setup: previous only", BAR, 4, true, false},
        {"single visible tab", {2}, 2, false, false},
        {"unsorted visible list", {3, 0, 2}, 1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto nav = nav_visibility(c.visible, c.index);
        ASSERT_TRUE(nav.has_value());
        EXPECT_EQ(nav->prev, c.prev);
        EXPECT_EQ(nav->next, c.next);
    }
}

TEST(NavVisibility, NoVisibleTabMeansNoChange)
{
    EXPECT_FALSE(nav_visibility({}, 0).has_value());
}

TEST(NeighbourTab, NearestVisibleTabOrNone)
{
    struct Case
    {
        const char *name;
        std::vector<int> visible;
        int current;
        int step;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"previous from setup is the studio", BAR, 4, -1, 3},
        {"next from the studio: none", BAR, 3, +1, std::nullopt},
        {"previous from project: none", BAR, 0, -1, std::nullopt},
        {"next from project", BAR, 0, +1, 1},
        {"next skips a hidden tab", {0, 1, 3}, 1, +1, 3},
        {"previous skips a hidden tab", {0, 2, 3}, 3, -1, 2},
        {"previous skips two hidden tabs", {0, 3}, 3, -1, 0},
        {"next from setup: none", BAR, 4, +1, std::nullopt},
        {"nothing visible", {}, 1, +1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(neighbour_tab(c.visible, c.current, c.step), c.expected);
    }
}

} // namespace
} // namespace zentile
