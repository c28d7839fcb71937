#include "ui/main_window/zentile_app.h"

#include <QApplication>

namespace zentile {

ZentileApp::ZentileApp(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Zentile v1.6.2"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ZentileApp window;
    window.show();
    return app.exec();
}

} // namespace zentile
