#pragma once
// The "⬡ PROJECT" tab: project name, storage folder, source artwork and products.
// For now: the page with its title; the window builds it last and puts it in front.

#include <QWidget>

namespace zentile {

class ProjectTab : public QWidget
{
    Q_OBJECT
public:
    explicit ProjectTab(QWidget *parent = nullptr);
};

} // namespace zentile
