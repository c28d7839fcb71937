#pragma once
// The main tab widget. Its bar paints no trace of a hidden current tab (the setup
// tab, opened by the corner button), which the toolkit's own bar would draw in a
// corner.

#include <QTabWidget>

namespace zentile {

class FrameTabs : public QTabWidget
{
    Q_OBJECT
public:
    explicit FrameTabs(QWidget *parent = nullptr);
};

} // namespace zentile
