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

    [[nodiscard]] QGroupBox *advanced_box() const { return _advanced_box; }
    [[nodiscard]] QTabWidget *source_tabs() const { return _source_tabs; }
    [[nodiscard]] ElementTreeWidget *element_tree() const { return _element_tree; }
    [[nodiscard]] QListWidget *color_list() const { return _color_list; }

private:
    ProjectState &_state;
    Services &_services;
    QGroupBox *_advanced_box = nullptr;
    QTabWidget *_source_tabs = nullptr;
    ElementTreeWidget *_element_tree = nullptr;
    QListWidget *_color_list = nullptr;
};

} // namespace zentile
