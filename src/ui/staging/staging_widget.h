#pragma once
// The "PREVIEW PROJECTION" tab: projection controls beside the staging viewport.
// For now: its viewport, product selector and projection signal.

#include "core/util/records.h"

#include <QWidget>

class QComboBox;

namespace zentile {

class USDViewerWidget;

class StagingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StagingWidget(QWidget *parent = nullptr);

    USDViewerWidget *viewer = nullptr;
    QComboBox *active_asset_combo = nullptr;

signals:
    // Emitted at every write of the projection parameters from the controls.
    void projection_changed(const zentile::Record &params);
};

} // namespace zentile
