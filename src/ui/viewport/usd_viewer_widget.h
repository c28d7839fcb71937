#pragma once
// The 3D viewport of the staging tab and the project tab's product preview.
// For now: the projection entry point and its signal.

#include "core/util/records.h"

#include <QWidget>

namespace zentile {

class USDViewerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit USDViewerWidget(QWidget *parent = nullptr);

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
