// Engine suite entry: gtest with a QGuiApplication (the loader asks it for the
// application folder; the GL test needs it for its context).

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "../support/own_temp_dir.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery) needs no display: no X connection then.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const zentile::test::OwnTempDir own_temp;
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
