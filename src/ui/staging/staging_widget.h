#pragma once
// The "PREVIEW PROJECTION" tab: projection controls beside the staging viewport.
// For now: its viewport, product selector and projection signal.

#include "core/util/records.h"

#include <QStringList>
#include <QWidget>

class QComboBox;

namespace zentile {

class USDViewerWidget;

class StagingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StagingWidget(QWidget *parent = nullptr);

    // Keeps the window's product list, refills the selector and selects product 0.
    void set_project_assets(const RecordList &assets_list);
    // Selects product `index` of the kept list.
    void on_asset_selected(int index);
    // Loads a model into the viewport with the named groups.
    void load_custom_model(const QString &file_path, const QStringList &selected_groups);
    // The selector's current index (-1: none).
    [[nodiscard]] int current_asset_index() const;

    RecordList project_assets;
    USDViewerWidget *viewer = nullptr;
    QComboBox *active_asset_combo = nullptr;

signals:
    // Emitted at every write of the projection parameters from the controls.
    void projection_changed(const zentile::Record &params);
};

} // namespace zentile
