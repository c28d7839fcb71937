#pragma once
// The product thumbnail: a small front view of the active product's model (white-grey
// on near-black, the shown geometry's box in green) drawn with fixed-function OpenGL,
// or a "No preview" label when the start-up probe found no usable OpenGL.

#include "core/geometry/thumbnail_frame.h"
#include "core/util/records.h"

#include <QLabel>
#include <QOpenGLWidget>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zentile {

// What the window drives on either form of the thumbnail.
class ProductThumbnailView
{
public:
    virtual ~ProductThumbnailView() = default;
    // Reads the OBJ file and shows it (the selected groups when any match); repaints.
    virtual void load_obj(const QString &path, const std::optional<QStringList> &selected_groups = {}) = 0;
    // Drops the model (the product has no model file); repaints.
    virtual void clear() = 0;
};

class ProductThumbnailWidget
{
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 120;
    // The OpenGL thumbnail when the start-up probe succeeded, else the fallback label.
    // Either is 180 x 120, fixed, and a ProductThumbnailView.
    [[nodiscard]] static QWidget *create(QWidget *parent = nullptr);
};

class _ThumbnailGL : public QOpenGLWidget, public ProductThumbnailView
{
    Q_OBJECT
public:
    explicit _ThumbnailGL(QWidget *parent = nullptr);

    void load_obj(const QString &path, const std::optional<QStringList> &selected_groups = {}) override;
    void clear() override;

    // The model's vertices and shown triangles (faces of three corners).
    [[nodiscard]] const MeshData &mesh() const { return _mesh; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    // The view takes no input: events go on to the parent.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    MeshData _mesh;
    // The model's box.
    std::optional<std::array<double, 4>> _bbox;
};

class ThumbnailFallbackLabel : public QLabel, public ProductThumbnailView
{
    Q_OBJECT
public:
    explicit ThumbnailFallbackLabel(QWidget *parent = nullptr);
    void load_obj(const QString &, const std::optional<QStringList> & = {}) override {}
    void clear() override {}
};

// Feeds the thumbnail the product's model: its obj_path and selected_groups when the
// file exists, else an empty view. A null product empties it too.
void refresh_product_thumbnail(QWidget *thumbnail, const RecordPtr &product);

} // namespace zentile
