// Core suite entry: gtest with a QGuiApplication (fonts and QPainter text) on
// the offscreen platform; the core never needs a display.

#include <QGuiApplication>

#include <gtest/gtest.h>

#include "../support/own_temp_dir.h"

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    const zentile::test::OwnTempDir own_temp;
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
