#pragma once
// The studio's "Generate Textures mask only" action: gathers the products, the
// resolution and the projection type, runs core/masks/mask_only_textures on the GUI
// thread with the window's status and progress, and opens the Textures folder.

#include <QObject>
#include <QString>

class QAbstractButton;

namespace zentile {

class GroupPreview;
class ProjectFolders;
class ProjectState;
class Services;
class StagingTarget;
class StudioSettings;

class MaskOnlyGeneration : public QObject
{
    Q_OBJECT
public:
    // The project folder, the studio's resolution and button, the staging tab's
    // projection type; the preview gives the button its normal state afterwards.
    // button: the studio's button whose click runs it (disabled until the groups
    // enable it), or null.
    MaskOnlyGeneration(ProjectState &state, Services &services, const ProjectFolders &folders,
                       StudioSettings &studio, const StagingTarget &staging, GroupPreview &preview,
                       QAbstractButton *button = nullptr, QObject *parent = nullptr);

    // The button's click. A click while a run is going on is ignored.
    void on_generate_clicked();
    [[nodiscard]] bool running() const { return _running; }

private:
    void _run();

    ProjectState &_state;
    Services &_services;
    const ProjectFolders &_folders;
    StudioSettings &_studio;
    const StagingTarget &_staging;
    GroupPreview &_preview;
    bool _running = false;
};

} // namespace zentile
