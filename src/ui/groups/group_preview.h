#pragma once
// The "FINAL MASK CONSTRUCTION" view's driver: the combined preview of the selected
// shader group, the generate button's state, and the staging texture the staging
// viewport asks for. The compositing itself is core/masks/group_previews.

#include "core/raster/raster_rules.h"
#include "core/util/records.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace zentile {

class ProjectState;
class RoiBar;
class Services;
class ShaderGroupsController;
class StagingTarget;
class StudioSettings;

// The mask designer's views the combined preview reaches.
class GroupPreviewViews
{
public:
    virtual ~GroupPreviewViews() = default;
    // FINAL MASK CONSTRUCTION shows the image.
    virtual void show_group_preview(const QImage &image) = 0;
    // The workspace canvas shows the effective ROI (none: no rectangle).
    virtual void show_canvas_roi(const std::optional<NormRect> &roi) = 0;
    // The product selector's text, which names the preview file.
    [[nodiscard]] virtual QString product_selector_text() const = 0;
};

// The staging texture of `product` (every group when no name is given) from the
// state's document, ROI and multi-ROI rectangles, or no value without a loaded
// document. The element batch's render error propagates.
[[nodiscard]] std::optional<QString> staging_texture_for(const ProjectState &state, Services &services,
                                                         const Record &product,
                                                         const std::optional<QString> &group_name);

class GroupPreview : public QObject
{
    Q_OBJECT
public:
    // group_list: the group tree, whose top-level rows are the state's shader groups
    // in order and whose child rows are their entries.
    // studio: whose mask-only button follows the groups; views: the mask designer's;
    // staging: whose viewport takes each preview as its texture; groups and roi_bar:
    // whose requests (a group selected or edited, an ROI changed) show the preview.
    // Each may be null.
    GroupPreview(ProjectState &state, Services &services, QTreeWidget *group_list,
                 StudioSettings *studio = nullptr, GroupPreviewViews *views = nullptr,
                 StagingTarget *staging = nullptr, ShaderGroupsController *groups = nullptr,
                 RoiBar *roi_bar = nullptr, QObject *parent = nullptr);

    // Renders the group of `row` (an entry row stands for its group), else of the
    // first selected row; without one only the button state is refreshed. A call
    // that arrives while a preview renders runs once that one has finished.
    void update_group_preview(QTreeWidgetItem *row = nullptr);
    // Enabled exactly when some group row has an entry row.
    void _update_generate_button();
    // The staging texture of `product` (all groups without a name), or no value
    // without a loaded document. The element batch's render error propagates.
    [[nodiscard]] std::optional<QString> generate_staging_texture(
        const Record &product, const std::optional<QString> &group_name = {});

    // The last 3D preview file written, "" before the first.
    [[nodiscard]] const QString &last_preview_file() const { return _last_file; }
    [[nodiscard]] bool rendering() const { return _rendering; }

private:
    void _render(int group_index, const QString &row_label);

    ProjectState &_state;
    Services &_services;
    QTreeWidget *_group_list;
    StudioSettings *_studio;
    GroupPreviewViews *_views;
    StagingTarget *_staging;
    QString _last_file;
    bool _busy = false;      // inside update_group_preview
    bool _rendering = false; // members are being rendered
    std::optional<int> _pending;
};

} // namespace zentile
