#pragma once
// The main window.

#include <QMainWindow>

namespace zentile {

class ZentileApp : public QMainWindow
{
    Q_OBJECT
public:
    explicit ZentileApp(QWidget *parent = nullptr);
};

int main(int argc, char *argv[]);

} // namespace zentile
