#pragma once
// The studio's "Generate Textures mask only" action: gathers the products, the
// resolution and the projection type, runs core/masks/mask_only_textures on the GUI
// thread with the window's status and progress, and opens the Textures folder.

#include <QObject>
#include <QString>

#include <functional>

namespace zentile {

class ProjectState;
class Services;

class MaskOnlyGeneration : public QObject
{
    Q_OBJECT
public:
    MaskOnlyGeneration(ProjectState &state, Services &services, QObject *parent = nullptr);

    // Inputs owned by other tabs; each may be left empty.
    std::function<QString()> project_folder;           // the project tab's folder
    std::function<int()> studio_resolution;            // 1024 when empty
    std::function<QString()> staging_projection_type;  // the staging tab's selector text
    std::function<void(bool)> set_button_enabled;      // the button, off while running
    std::function<void()> refresh_button;              // its normal state afterwards

    // The button's click. A click while a run is going on is ignored.
    void on_generate_clicked();
    [[nodiscard]] bool running() const { return _running; }

private:
    void _run();

    ProjectState &_state;
    Services &_services;
    bool _running = false;
};

} // namespace zentile
