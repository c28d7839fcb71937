// Core suite entry: a QCoreApplication-free gtest main with a QGuiApplication
// for QImage/QPainter text rendering.

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
