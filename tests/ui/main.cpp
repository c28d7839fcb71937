// UI suite entry: gtest with a QApplication (widgets, run under Xvfb with xcb).

#include <QApplication>

#include <gtest/gtest.h>

#include "../support/own_temp_dir.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display: no X connection then.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const zentile::test::OwnTempDir own_temp;
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
