#include "ui/main_window/frame_rules.h"

#include <gtest/gtest.h>

namespace zentile {
namespace {

TEST(TabAccent, ColourPerPositionBlueElsewhere)
{
    struct Case
    {
        int index;
        const char *accent;
    };
    const Case cases[] = {{0, "#8E44AD"}, {1, "#00A3FF"}, {2, "#E67E22"},
                          {3, "#27AE60"}, {4, "#00A3FF"}, {-1, "#00A3FF"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(tab_accent(c.index), QLatin1String(c.accent));
    }
}

TEST(StartTab, SetupUntilDccPathsExist)
{
    EXPECT_EQ(start_tab(false), TAB_SETUP);
    EXPECT_EQ(start_tab(true), TAB_PROJECT);
}

} // namespace
} // namespace zentile
