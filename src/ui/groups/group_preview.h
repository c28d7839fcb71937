#pragma once
// The "FINAL MASK CONSTRUCTION" view's driver: the combined preview of the selected
// shader group, the generate button's state, and the staging texture the staging
// viewport asks for. The compositing itself is core/masks/group_previews.

#include "core/raster/raster_rules.h"
#include "core/util/records.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

namespace zentile {

class ProjectState;
class Services;
class StudioSettings;

class GroupPreview : public QObject
{
    Q_OBJECT
public:
    // group_list: the group tree, whose top-level rows are the state's shader groups
    // in order and whose child rows are their entries.
    // studio: whose mask-only button follows the groups (none: no button).
    GroupPreview(ProjectState &state, Services &services, QTreeWidget *group_list,
                 StudioSettings *studio = nullptr, QObject *parent = nullptr);

    // Seams to the widgets other panes own; each may be left empty.
    std::function<void(const QImage &)> show_image;                       // the view, fit zoom
    std::function<void(const std::optional<NormRect> &)> set_canvas_roi;  // workspace single ROI
    std::function<void(const QString &)> upload_texture;                  // staging viewport
    std::function<QString()> selector_text;                               // product selector text

    // Renders the group of `row` (an entry row stands for its group), else of the
    // first selected row; without one only the button state is refreshed. A call
    // that arrives while a preview renders runs once that one has finished.
    void update_group_preview(QTreeWidgetItem *row = nullptr);
    // Enabled exactly when some group row has an entry row.
    void _update_generate_button();
    // The staging texture of `product` (all groups without a name), or no value
    // without a loaded document. The element batch's render error propagates.
    [[nodiscard]] std::optional<QString> generate_staging_texture(const Record &product,
                                                                  const std::optional<QString> &group_name = {});

    // The last 3D preview file written, "" before the first.
    [[nodiscard]] const QString &last_preview_file() const { return _last_file; }
    [[nodiscard]] bool rendering() const { return _rendering; }

private:
    void _render(int group_index, const QString &row_label);

    ProjectState &_state;
    Services &_services;
    QTreeWidget *_group_list;
    StudioSettings *_studio;
    QString _last_file;
    bool _busy = false;       // inside update_group_preview
    bool _rendering = false;  // members are being rendered
    std::optional<int> _pending;
};

} // namespace zentile
