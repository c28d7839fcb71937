#pragma once
// The mask designer's last pane: "FINAL MASK CONSTRUCTION", the combined-mask canvas
// in its frame with its background swatches.

#include <QWidget>

class QImage;

namespace zentile {

class InteractiveLabel;
class ProjectState;
class Services;

class ConstructionPane : public QWidget
{
    Q_OBJECT
public:
    ConstructionPane(ProjectState &state, Services &services, QWidget *parent = nullptr);

    // Shows a combined group mask, fitted into the view.
    void show_preview(const QImage &image);

    [[nodiscard]] InteractiveLabel *group_preview_label() const { return _group_preview_label; }

private:
    ProjectState &_state;
    Services &_services;
    InteractiveLabel *_group_preview_label = nullptr;
};

} // namespace zentile
