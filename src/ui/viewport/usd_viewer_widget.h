#pragma once
// The fixed-function OpenGL viewport of the staging tab and of the project tab's
// product preview: the model state of ViewportModel drawn with the engine's mesh
// drawing (own drawing as fallback), the gizmo, corner axes, grid, label texture
// and the orbit camera's mouse, wheel and key input.

#include "core/geometry/viewport_model.h"
#include "core/util/records.h"

#include <QOpenGLWidget>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace zentile {

// Reads a label image into the pixels update_texture uploads, ahead of it on any
// thread (the next upload of that unchanged file takes them).
void prepare_label_texture(const QString &image_path);

class USDViewerWidget : public QOpenGLWidget, public ViewportModel
{
    Q_OBJECT
public:
    // preview_only: no gizmo, corner axes, wireframe, grid or debug colours.
    explicit USDViewerWidget(QWidget *parent = nullptr, bool preview_only = false);
    ~USDViewerWidget() override;

    // The group names of a model file (no viewport needed).
    [[nodiscard]] static QStringList get_3d_file_groups(const QString &file_path);

    // Loads a model with the named groups (empty: all), box-unwrapped into the
    // multi-ROI rectangles when any are given. Failures are printed.
    void load_usd(const QString &file_path, const QStringList &selected_groups = {},
                  const std::vector<RoiItem> &multi_roi_rects = {}, int front_face_offset = 0);

    // Uploads a label texture (empty path: clears it); before the GL context
    // exists, or before the view was first shown, only the path is kept. Failures
    // print "Texture load failed: <e>".
    void update_texture(const QString &image_path);
    void clear_texture();

    [[nodiscard]] bool preview_only() const { return _preview_only; }
    // The model and groups of the last load_usd call.
    [[nodiscard]] const QString &loaded_path() const { return _loaded_path; }
    [[nodiscard]] const QStringList &loaded_groups() const { return _loaded_groups; }
    // The uploaded texture (none before the GL context or after a clear) and its file.
    [[nodiscard]] const std::optional<unsigned int> &texture_id() const { return _texture_id; }
    [[nodiscard]] const QString &current_texture_path() const { return _current_texture_path; }

public slots:
    // Applies a projection parameters record (type, axis, scales, rotation, offsets).
    void apply_projection(const zentile::Record &params);

signals:
    // Emitted when the viewport changes the projection itself (gizmo, reset, fit).
    void projectionChanged(const zentile::Record &params);
    // Emitted at the end of every model load with load_status (empty: all went well).
    void loadReported(const QString &status);

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

    void request_repaint() override;
    void projection_reported(const Record &params) override;
    void load_reported(const QString &status) override;

private:
    void draw_gizmo();
    void draw_handles(const std::vector<std::array<double, 3>> &corners);
    void draw_axes();
    void draw_grid();
    void draw_model(bool textured);
    void delete_texture();
    [[nodiscard]] unsigned int warm_texture();

    [[nodiscard]] double far_plane() const;

    const bool _preview_only;
    QString _loaded_path;
    QStringList _loaded_groups;
    std::optional<QPoint> _last_pos;
    std::optional<unsigned int> _texture_id;
    QString _current_texture_path;
    Mat4 _projection_matrix = identity_matrix();
    double _aspect = 1.0;
    bool _native_announced = false;
    bool _fallback_announced = false;
    bool _texture_retry_scheduled = false;
    // A context made ahead (hidden) takes no texture until the first showing, as
    // without a context; its frames draw textured (a white pixel) meanwhile, so
    // that the driver has compiled that drawing before the first showing.
    bool _shown = false;
    std::optional<unsigned int> _warm_texture;
};

} // namespace zentile
