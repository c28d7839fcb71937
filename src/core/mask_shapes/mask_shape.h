#pragma once
// Mask shapes drawn over the page image: rectangles, ellipses and polygons in
// coordinates normalised to the page image (0..1, y downwards), their records,
// hit tests, handles, resizing, mask outlines and canvas drawing.
//
// Everything here uses QImage, QPainter and QPainterPath only, so every operation
// may run on any thread; a live shape itself is not synchronised (one owner).

#include "core/util/json_writer.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zentile {

struct ShapeHandle
{
    QString id;
    double nx = 0.0;
    double ny = 0.0;
};

// Blur radius in pixels of a shape with the given fading on a W x H raster:
// fading² x max(W, H) x 0.05; 0 for fading <= 0.
[[nodiscard]] double shape_softness_radius(double fading, int width, int height);

class MaskShape
{
public:
    static constexpr int HANDLE_SIZE = 8;

    virtual ~MaskShape() = default;

    [[nodiscard]] virtual bool contains(double nx, double ny) const = 0;
    // (x0, y0, x1, y1).
    [[nodiscard]] virtual std::array<double, 4> get_bounds() const = 0;
    virtual void move(double dx, double dy) = 0;
    // Outline, fill and handles in widget pixels; final_rect is where the page image is shown.
    virtual void draw(QPainter &painter, const QRectF &final_rect) const = 0;
    // The fill softened by the fading radius, drawn at final_rect's top-left.
    // Returns false, drawing nothing, when fading <= 0 or final_rect is empty.
    bool draw_blurred_fill(QPainter &painter, const QRectF &final_rect) const;
    // The outline scaled to a width x height raster whose (0, 0) is the page's top-left.
    [[nodiscard]] virtual QPainterPath get_mask_path(int width, int height) const = 0;
    [[nodiscard]] virtual std::vector<ShapeHandle> get_handles() const { return {}; }
    // Id of the first handle within HANDLE_SIZE + 2 pixels on both axes, or none.
    [[nodiscard]] std::optional<QString> hit_handle(double nx, double ny, const QRectF &final_rect) const;
    virtual void resize_handle(const QString &handle_id, double nx, double ny, bool proportional = false);
    [[nodiscard]] virtual Json to_dict() const = 0;
    [[nodiscard]] virtual std::unique_ptr<MaskShape> clone() const = 0;

    // Rebuilds a shape from its record; no value for a missing or unknown `type`.
    // Throws zentile::Error when a required coordinate is missing or not a number.
    [[nodiscard]] static std::unique_ptr<MaskShape> from_dict(const Json &record);

    bool selected = false;
    QColor color{255, 165, 0, 180};
    QColor fill_color{255, 165, 0, 40};
    double fading = 0.0;
    QString blend_mode = QStringLiteral("add");

protected:
    [[nodiscard]] static QPointF _n2w(double nx, double ny, const QRectF &final_rect);
    // Handle squares centred on the handles: white 1-pixel outline, given fill.
    void _draw_handles(QPainter &painter, const QRectF &final_rect, const QColor &fill) const;
};

class RectShape : public MaskShape
{
public:
    // Stores the corners ordered (x0 <= x1, y0 <= y1).
    RectShape(double ax0, double ay0, double ax1, double ay1);

    [[nodiscard]] bool contains(double nx, double ny) const override;
    [[nodiscard]] std::array<double, 4> get_bounds() const override;
    void move(double dx, double dy) override;
    void draw(QPainter &painter, const QRectF &final_rect) const override;
    [[nodiscard]] QPainterPath get_mask_path(int width, int height) const override;
    [[nodiscard]] std::vector<ShapeHandle> get_handles() const override;
    void resize_handle(const QString &handle_id, double nx, double ny, bool proportional = false) override;
    [[nodiscard]] Json to_dict() const override;
    [[nodiscard]] std::unique_ptr<MaskShape> clone() const override;

    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

class EllipseShape : public MaskShape
{
public:
    EllipseShape(double acx, double acy, double arx, double ary);

    [[nodiscard]] bool contains(double nx, double ny) const override;
    [[nodiscard]] std::array<double, 4> get_bounds() const override;
    void move(double dx, double dy) override;
    void draw(QPainter &painter, const QRectF &final_rect) const override;
    [[nodiscard]] QPainterPath get_mask_path(int width, int height) const override;
    [[nodiscard]] std::vector<ShapeHandle> get_handles() const override;
    void resize_handle(const QString &handle_id, double nx, double ny, bool proportional = false) override;
    [[nodiscard]] Json to_dict() const override;
    [[nodiscard]] std::unique_ptr<MaskShape> clone() const override;

    double cx = 0.0;
    double cy = 0.0;
    double rx = 0.0;
    double ry = 0.0;
};

class PolygonShape : public MaskShape
{
public:
    explicit PolygonShape(std::vector<std::pair<double, double>> apoints = {});

    [[nodiscard]] bool contains(double nx, double ny) const override;
    // (0, 0, 0, 0) without points.
    [[nodiscard]] std::array<double, 4> get_bounds() const override;
    void move(double dx, double dy) override;
    void draw(QPainter &painter, const QRectF &final_rect) const override;
    // The closed polygon with 3 or more points (whatever `closed` says); else empty.
    [[nodiscard]] QPainterPath get_mask_path(int width, int height) const override;
    [[nodiscard]] std::vector<ShapeHandle> get_handles() const override;
    void resize_handle(const QString &handle_id, double nx, double ny, bool proportional = false) override;
    [[nodiscard]] Json to_dict() const override;
    [[nodiscard]] std::unique_ptr<MaskShape> clone() const override;

    void add_point(double nx, double ny);
    // Closes only with at least 3 points.
    void close();
    // True when the point lies strictly closer than threshold to the first point on both axes.
    [[nodiscard]] bool is_near_first(double nx, double ny, double threshold = 0.015) const;

    std::vector<std::pair<double, double>> points;
    bool closed = false;
};

// Canvas overlays that belong to no shape.
// The dot of a polygon vertex: radius 3, white 1-pixel outline, filled with colour.
void draw_vertex_dot(QPainter &painter, const QPointF &at, const QColor &colour);
// A ring of the given radius and pen.
void draw_ring(QPainter &painter, const QPointF &at, double radius, const QColor &colour, double width);

} // namespace zentile
