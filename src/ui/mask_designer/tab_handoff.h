#pragma once
// Entering the staging tab or the shader studio (a change of the frame's current
// tab) hands them the mask designer's state: the staging tab re-selects its product once its viewport is ready, and the
// studio is prepared (model, mesh, analysis, ROI, base texture, groups) unless
// nothing changed since its last preparation.

#include "ui/common/pane_links.h"

#include <QByteArray>
#include <QObject>
#include <QString>


class QTreeWidget;

namespace zentile {

class ColorExtractor;
class DocumentLoader;
class ProjectState;
class Services;
class ShaderStudioWidget;
class StagingWidget;

class TabHandoff : public QObject, public StudioPreparation
{
    Q_OBJECT
public:
    TabHandoff(ProjectState &state, Services &services, StagingWidget &staging, ShaderStudioWidget &studio,
               QTreeWidget &group_tree, const ProjectFolders &folders, const DocumentLoader &loader,
               FrameLink &frame, QObject *parent = nullptr);
    // Gives back the wait cursors of a preparation that never ran (the window closed
    // before its timer fired).
    ~TabHandoff() override;

    // Entering the staging tab: the repaint starts 80 ms later.
    void enter_staging();
    // Entering the studio: wait cursor, status and busy bar, then the preparation
    // 50 ms later.
    void enter_studio();
    // Staging repaint attempt `attempt` (0..20, every 50 ms) until the viewport is valid.
    void _staging_repaint(int attempt);
    // The studio preparation; also run directly by a product switch.
    void _load_shader_studio_deferred();
    // A product switch runs the preparation directly (StudioPreparation).
    void prepare_studio() override { _load_shader_studio_deferred(); }

    // The mask designer became current (once is enough): from then on an empty group
    // tree empties the active product's groups at a preparation.
    void mask_designer_visited() { _visited_mask_designer = true; }
    // The project folder, "Untitled_Project" in the storage folder for an empty safe name.
    [[nodiscard]] QString project_folder() const;

    // The number of preparations that ran in full (the skip test's effect).
    [[nodiscard]] int full_preparations() const { return _full_preparations; }

    // Forces the next preparation to run in full and forgets the last digest.
    void force_reload();

private:
    // Every change of the frame's current tab: the visit flag, the progress bar of a
    // finished load, the hand-off to the tab entered.
    void _on_main_tab_changed(int index);

    ProjectState &_state;
    Services &_services;
    StagingWidget &_staging;
    ShaderStudioWidget &_studio;
    QTreeWidget &_group_tree;
    const ProjectFolders &_folders;
    const DocumentLoader &_loader;
    bool _visited_mask_designer = false;
    // A session load sets it: the next preparation runs in full.
    bool _shader_studio_force_reload = false;
    // The digest of the last preparation that got past its skip test.
    QByteArray _last_shader_tab_hash;
    int _full_preparations = 0;
    // The analysis loaded at the last full preparation (identity only).
    const ColorExtractor *_last_analysis = nullptr;
    int _wait_cursors = 0; // wait cursors set by enter_studio and not yet given back
    bool _preparing = false;
};

} // namespace zentile
