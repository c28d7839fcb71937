#pragma once
// The mask designer's last pane: "FINAL MASK CONSTRUCTION", the combined-mask canvas
// in its frame with its background swatches.

#include <QWidget>

namespace zentile {

class InteractiveLabel;
class ProjectState;
class Services;

class ConstructionPane : public QWidget
{
    Q_OBJECT
public:
    ConstructionPane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    InteractiveLabel *group_preview_label = nullptr;

private:
    ProjectState &_state;
    Services &_services;
};

} // namespace zentile
