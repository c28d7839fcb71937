#pragma once
// The mask designer's source pane: the collapsible ADVANCED box holding the
// ELEMENTS tree and the INKS / COLORS list.

#include <QWidget>

class QGroupBox;
class QListWidget;
class QTabWidget;

namespace zentile {

class ElementTreeWidget;
class ProjectState;
class Services;

class SourcePane : public QWidget
{
    Q_OBJECT
public:
    SourcePane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // The source tabs show while the ADVANCED box is checked; its title follows.
    void _on_advanced_toggled(bool checked);
    // Refills the element tree from the loaded analysis (nothing loaded: emptied).
    void populate_element_tree();

    QGroupBox *advanced_box = nullptr;
    QTabWidget *source_tabs = nullptr;
    ElementTreeWidget *element_tree = nullptr;
    QListWidget *color_list = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
