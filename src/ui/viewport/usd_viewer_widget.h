#pragma once
// The 3D viewport of the staging tab and the project tab's product preview.
// For now: the projection entry point and its signal.

#include "core/util/records.h"

#include <QString>
#include <QStringList>
#include <QWidget>

namespace zentile {

class USDViewerWidget : public QWidget
{
    Q_OBJECT
public:
    // preview_only: no gizmo, corner axes, wireframe, grid or debug colours.
    explicit USDViewerWidget(QWidget *parent = nullptr, bool preview_only = false);

    // Loads a model with the named groups (empty: all). Failures are printed.
    void load_usd(const QString &file_path, const QStringList &selected_groups = {});

    const bool preview_only;
    // The model and groups of the last load_usd call.
    QString loaded_path;
    QStringList loaded_groups;

    // The last projection record applied.
    Record last_projection_params = Record::object();

public slots:
    // Applies a projection parameters record (type, axis, scales, rotation, offsets).
    // Applying the same record twice leaves the same result.
    void apply_projection(const zentile::Record &params);

signals:
    // Emitted when the viewport changes the projection itself (gizmo, reset, fit).
    void projectionChanged(const zentile::Record &params);
};

} // namespace zentile
