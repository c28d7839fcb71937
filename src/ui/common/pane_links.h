#pragma once
// What a controller needs of the tabs other than its own, as small interfaces the
// tabs implement: controllers take them at construction, tests give doubles.

#include <QString>
#include <QStringList>

class QTabWidget;

namespace zentile {

// Tab positions of the main window.
enum MainTab : int {
    TAB_PROJECT = 0,
    TAB_MASK_DESIGNER = 1,
    TAB_STAGING = 2,
    TAB_STUDIO = 3,
    TAB_SETUP = 4,
};

// The frame as the controllers see it: its main tabs (at the MainTab positions) and
// its title.
class FrameLink
{
public:
    virtual ~FrameLink() = default;
    [[nodiscard]] virtual QTabWidget &tab_widget() = 0;
    virtual void set_window_title(const QString &title) = 0;
};

// The studio's preparation for the active product, as a product switch asks for it.
class StudioPreparation
{
public:
    virtual ~StudioPreparation() = default;
    // Prepares the studio unless nothing changed since its last preparation.
    virtual void prepare_studio() = 0;
};

// A tab that shows the model chosen in the project tab.
class ModelView
{
public:
    virtual ~ModelView() = default;
    // The model file and the groups of it to show.
    virtual void show_model(const QString &obj, const QStringList &groups) = 0;
};

// The project tab's name and folders.
class ProjectFolders
{
public:
    virtual ~ProjectFolders() = default;
    // The trimmed project name.
    [[nodiscard]] virtual QString project_name() const = 0;
    // The storage folder.
    [[nodiscard]] virtual QString storage_folder() const = 0;
    // The storage folder joined with the folder-safe project name.
    [[nodiscard]] virtual QString project_folder() const = 0;
};

// The shader studio's resolution and its "Generate Textures mask only" button.
class StudioSettings
{
public:
    virtual ~StudioSettings() = default;
    [[nodiscard]] virtual int resolution() const = 0;
    // Selects the resolution entry reading `res` exactly, which sets the resolution;
    // any other value changes nothing.
    virtual void select_resolution(int res) = 0;
    virtual void set_generate_enabled(bool on) = 0;
};

// The staging tab's projection type and its viewport's texture.
class StagingTarget
{
public:
    virtual ~StagingTarget() = default;
    // The projection type selector's text.
    [[nodiscard]] virtual QString projection_type() const = 0;
    // Shows the image file on the staging model.
    virtual void upload_texture(const QString &path) = 0;
};

} // namespace zentile
