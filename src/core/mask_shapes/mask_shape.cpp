#include "core/mask_shapes/mask_shape.h"

#include "core/raster/image_ops.h"
#include "core/util/error.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zentile {

namespace {

const QColor kSubtractColor(255, 50, 50, 180);
const QColor kSubtractFill(255, 50, 50, 40);

// Accepts a JSON number or a string that parse_double can read. Null counts as missing, and both
// failures throw an Error that names the key.
double required_number(const Json &record, const char *key)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        throw Error(std::string("shape record lacks \"") + key + "\"");
    if (it->is_number())
        return it->get<double>();
    if (it->is_string()) {
        if (const auto v = parse_double(it->get<std::string>()))
            return *v;
    }
    throw Error(std::string("shape record has a non-numeric \"") + key + "\": " + it->dump());
}

// Missing and null give the fallback, but a value that is present and not numeric still throws
// through required_number.
double optional_number(const Json &record, const char *key, double fallback)
{
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return fallback;
    return required_number(record, key);
}

Json points_json(const std::vector<std::pair<double, double>> &pts)
{
    Json arr = Json::array();
    for (const auto &[x, y] : pts)
        arr.push_back(Json::array({x, y}));
    return arr;
}

// Null gives an empty list, which is how from_dict handles a polygon record without points.
// Coordinates must be real JSON numbers here; the numeric strings that required_number accepts are
// refused.
std::vector<std::pair<double, double>> points_from_json(const Json &v)
{
    std::vector<std::pair<double, double>> pts;
    if (v.is_null())
        return pts;
    if (!v.is_array())
        throw Error("shape record \"points\" is not a list: " + v.dump());
    pts.reserve(v.size());
    for (const Json &p : v) {
        if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
            throw Error("shape record point is not a pair of numbers: " + p.dump());
        pts.emplace_back(p[0].get<double>(), p[1].get<double>());
    }
    return pts;
}

// Selection replaces the shape's own outline colour, so a selected subtract shape loses its red
// outline until it is deselected.
QPen shape_pen(const MaskShape &s, const char *selected_colour)
{
    QPen pen(s.selected ? QColor(QString::fromLatin1(selected_colour)) : s.color);
    pen.setWidthF(s.selected ? 2.0 : 1.5);
    return pen;
}

// A faded shape draws its softened fill now and its outline unfilled; a sharp one is
// filled with fill_color.
void set_fill(const MaskShape &s, QPainter &painter, const QRectF &final_rect)
{
    if (s.fading > 0.0) {
        // Painted before the caller draws the outline, so the outline lies on top of the soft
        // fill.
        s.draw_blurred_fill(painter, final_rect);
        painter.setBrush(Qt::NoBrush);
    } else {
        painter.setBrush(s.fill_color);
    }
}

// The fields every shape record ends with.
void add_blend_fields(Json &j, const MaskShape &s)
{
    j["fading"] = s.fading;
    j["blend_mode"] = u8(s.blend_mode);
}

} // namespace

double shape_softness_radius(double fading, int width, int height)
{
    // The negated comparison also sends a NaN fading to 0.
    if (!(fading > 0.0))
        return 0.0;
    // Squaring keeps low fadings subtle: on an 800x600 raster, fading 0.5 gives 0.25 * 800 * 0.05
    // = 10 pixels and fading 1 gives 40.
    return fading * fading * double(std::max(width, height)) * 0.05;
}

// ---------------------------------------------------------------------------
// MaskShape

QPointF MaskShape::_n2w(double nx, double ny, const QRectF &final_rect)
{
    return {final_rect.x() + nx * final_rect.width(), final_rect.y() + ny * final_rect.height()};
}

bool MaskShape::draw_blurred_fill(QPainter &painter, const QRectF &final_rect) const
{
    if (!(fading > 0.0) || final_rect.width() <= 0.0 || final_rect.height() <= 0.0)
        return false;
    // Fractions of a pixel are cut off, so 640.7 becomes 640, and a side below one pixel is raised
    // to 1 so that the layer is never empty.
    const int w = std::max(1, int(final_rect.width()));
    const int h = std::max(1, int(final_rect.height()));
    QImage layer(w, h, QImage::Format_RGBA8888);
    layer.fill(Qt::transparent);
    {
        // This scope ends the painter before blur reads the layer. The layer covers just the page
        // area, so parts of the shape outside the page are cut off before the blur.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_color);
        p.drawPath(get_mask_path(w, h));
    }
    const QImage soft = blur(layer, shape_softness_radius(fading, w, h));
    painter.drawImage(final_rect.topLeft(), soft);
    return true;
}

std::optional<QString> MaskShape::hit_handle(double nx, double ny, const QRectF &final_rect) const
{
    const QPointF p = _n2w(nx, ny, final_rect);
    // The comparison is made in widget pixels, so the reach stays at 10 pixels on each side of the
    // centre at any zoom, while the drawn square extends 4. Where handles overlap, the order of
    // get_handles decides.
    const double reach = HANDLE_SIZE + 2;
    for (const ShapeHandle &h : get_handles()) {
        const QPointF q = _n2w(h.nx, h.ny, final_rect);
        if (std::abs(q.x() - p.x()) <= reach && std::abs(q.y() - p.y()) <= reach)
            return h.id;
    }
    return std::nullopt;
}

// Does nothing, to match the base get_handles, which offers no handles to drag.
void MaskShape::resize_handle(const QString &, double, double, bool) {}

// Leaves its own pen and brush set on the painter; the draw methods call it between save and
// restore.
void MaskShape::_draw_handles(QPainter &painter, const QRectF &final_rect, const QColor &fill) const
{
    QPen pen(Qt::white);
    pen.setWidthF(1.0);
    painter.setPen(pen);
    painter.setBrush(fill);
    const double s = HANDLE_SIZE;
    for (const ShapeHandle &h : get_handles()) {
        const QPointF c = _n2w(h.nx, h.ny, final_rect);
        painter.drawRect(QRectF(c.x() - s / 2, c.y() - s / 2, s, s));
    }
}

// Gives null when the record is not an object or its type is missing, not a string or unknown.
// Errors from the field readers pass through to the caller.
std::unique_ptr<MaskShape> MaskShape::from_dict(const Json &record)
{
    if (!record.is_object())
        return nullptr;
    const auto t = record.find("type");
    if (t == record.end() || !t->is_string())
        return nullptr;
    const std::string type = t->get<std::string>();
    std::unique_ptr<MaskShape> shape;
    if (type == "rect") {
        shape = std::make_unique<RectShape>(required_number(record, "x0"), required_number(record, "y0"),
                                            required_number(record, "x1"), required_number(record, "y1"));
    } else if (type == "ellipse") {
        shape = std::make_unique<EllipseShape>(required_number(record, "cx"), required_number(record, "cy"),
                                               required_number(record, "rx"), required_number(record, "ry"));
    } else if (type == "polygon") {
        const auto pts = record.find("points");
        auto poly = std::make_unique<PolygonShape>(points_from_json(pts == record.end() ? Json() : *pts));
        const auto c = record.find("closed");
        // A missing, null or non-boolean value means closed, the opposite of a newly constructed
        // polygon, which starts open.
        poly->closed = (c == record.end() || c->is_null()) ? true : (c->is_boolean() ? c->get<bool>() : true);
        shape = std::move(poly);
    } else {
        return nullptr;
    }
    shape->fading = optional_number(record, "fading", 0.0);
    const auto b = record.find("blend_mode");
    if (b != record.end() && b->is_string())
        shape->blend_mode = qs(b->get<std::string>());
    // Runs after blend_mode is read, and overrides the colours the constructor has set. A
    // blend_mode that is missing or not a string leaves the default "add".
    if (shape->blend_mode == QStringLiteral("subtract")) {
        shape->color = kSubtractColor;
        shape->fill_color = kSubtractFill;
    }
    return shape;
}

// ---------------------------------------------------------------------------
// RectShape

RectShape::RectShape(double ax0, double ay0, double ax1, double ay1)
    : x0(std::min(ax0, ax1)), y0(std::min(ay0, ay1)), x1(std::max(ax0, ax1)), y1(std::max(ay0, ay1))
{}

// Points on the edges count as inside. The test needs ordered corners, which the constructor
// establishes.
bool RectShape::contains(double nx, double ny) const
{
    return x0 <= nx && nx <= x1 && y0 <= ny && ny <= y1;
}

std::array<double, 4> RectShape::get_bounds() const
{
    return {x0, y0, x1, y1};
}

void RectShape::move(double dx, double dy)
{
    x0 += dx;
    x1 += dx;
    y0 += dy;
    y1 += dy;
}

void RectShape::draw(QPainter &painter, const QRectF &final_rect) const
{
    painter.save();
    const QRectF box(_n2w(x0, y0, final_rect), _n2w(x1, y1, final_rect));
    set_fill(*this, painter, final_rect);
    painter.setPen(shape_pen(*this, "#FF6600"));
    painter.drawRect(box);
    // Handles come last so that the fill and outline cannot cover them.
    if (selected)
        _draw_handles(painter, final_rect, QColor(QStringLiteral("#FF6600")));
    painter.restore();
}

QPainterPath RectShape::get_mask_path(int width, int height) const
{
    QPainterPath path;
    path.addRect(QRectF(x0 * width, y0 * height, (x1 - x0) * width, (y1 - y0) * height));
    return path;
}

// Each id is built from one vertical and one horizontal edge letter, which the free resize looks
// for, so renaming an id changes the edges it moves.
std::vector<ShapeHandle> RectShape::get_handles() const
{
    return {{QStringLiteral("tl"), x0, y0},
            {QStringLiteral("tr"), x1, y0},
            {QStringLiteral("bl"), x0, y1},
            {QStringLiteral("br"), x1, y1}};
}

void RectShape::resize_handle(const QString &id, double nx, double ny, bool proportional)
{
    // A free resize sets the edges named by the letters in the id: "tl" moves x0 and y0. The
    // values are stored as given, without reordering the corners.
    if (!proportional) {
        if (id.contains(QLatin1Char('l')))
            x0 = nx;
        if (id.contains(QLatin1Char('r')))
            x1 = nx;
        if (id.contains(QLatin1Char('t')))
            y0 = ny;
        if (id.contains(QLatin1Char('b')))
            y1 = ny;
        return;
    }
    const double w0 = x1 - x0;
    const double h0 = y1 - y0;
    // A zero height would divide by zero in the ratio, and a zero width would make the ratio 0,
    // which the branches below divide by.
    if (w0 == 0.0 || h0 == 0.0)
        return;
    // The ratio is taken before any corner moves. The opposite corner stays fixed and the
    // horizontal position alone sets the size, so ny is ignored. With corners (0.2, 0.2) and (0.6,
    // 0.4) the ratio is 2; dragging "br" to nx = 0.8 gives y1 = 0.2 + 0.6 / 2 = 0.5.
    const double ratio = w0 / h0;
    if (id == QStringLiteral("br")) {
        x1 = nx;
        y1 = y0 + (nx - x0) / ratio;
    } else if (id == QStringLiteral("tl")) {
        x0 = nx;
        y0 = y1 - (x1 - nx) / ratio;
    } else if (id == QStringLiteral("tr")) {
        x1 = nx;
        y0 = y1 - (nx - x0) / ratio;
    } else if (id == QStringLiteral("bl")) {
        x0 = nx;
        y1 = y0 + (x1 - nx) / ratio;
    }
}

Json RectShape::to_dict() const
{
    Json j = Json::object();
    j["type"] = "rect";
    j["x0"] = x0;
    j["y0"] = y0;
    j["x1"] = x1;
    j["y1"] = y1;
    add_blend_fields(j, *this);
    return j;
}

std::unique_ptr<MaskShape> RectShape::clone() const
{
    // The copy takes over every field, including the selection and colours that to_dict leaves
    // out.
    return std::make_unique<RectShape>(*this);
}

// ---------------------------------------------------------------------------
// EllipseShape

EllipseShape::EllipseShape(double acx, double acy, double arx, double ary) : cx(acx), cy(acy), rx(arx), ry(ary)
{
    color = QColor(0, 200, 255, 180);
    fill_color = QColor(0, 200, 255, 40);
}

bool EllipseShape::contains(double nx, double ny) const
{
    // The formula below divides by both radii, so a flat ellipse contains nothing.
    if (rx <= 0.0 || ry <= 0.0)
        return false;
    const double dx = (nx - cx) / rx;
    const double dy = (ny - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
}

std::array<double, 4> EllipseShape::get_bounds() const
{
    return {cx - rx, cy - ry, cx + rx, cy + ry};
}

void EllipseShape::move(double dx, double dy)
{
    cx += dx;
    cy += dy;
}

void EllipseShape::draw(QPainter &painter, const QRectF &final_rect) const
{
    painter.save();
    set_fill(*this, painter, final_rect);
    painter.setPen(shape_pen(*this, "#00CCFF"));
    // The radii scale separately with page width and height, so equal radii look circular on a
    // square page image only.
    painter.drawEllipse(_n2w(cx, cy, final_rect), rx * final_rect.width(), ry * final_rect.height());
    if (selected)
        _draw_handles(painter, final_rect, QColor(QStringLiteral("#00CCFF")));
    painter.restore();
}

QPainterPath EllipseShape::get_mask_path(int width, int height) const
{
    QPainterPath path;
    path.addEllipse(QRectF((cx - rx) * width, (cy - ry) * height, 2 * rx * width, 2 * ry * height));
    return path;
}

std::vector<ShapeHandle> EllipseShape::get_handles() const
{
    return {{QStringLiteral("top"), cx, cy - ry},
            {QStringLiteral("right"), cx + rx, cy},
            {QStringLiteral("bottom"), cx, cy + ry},
            {QStringLiteral("left"), cx - rx, cy}};
}

void EllipseShape::resize_handle(const QString &id, double nx, double ny, bool proportional)
{
    if (proportional) {
        // Both radii take the larger of the two distances from the centre, whichever handle is
        // dragged. The absolute values keep them from going negative when the pointer crosses the
        // centre.
        rx = ry = std::max(std::abs(nx - cx), std::abs(ny - cy));
        return;
    }
    if (id == QStringLiteral("right") || id == QStringLiteral("left"))
        rx = std::abs(nx - cx);
    else if (id == QStringLiteral("bottom") || id == QStringLiteral("top"))
        ry = std::abs(ny - cy);
}

Json EllipseShape::to_dict() const
{
    Json j = Json::object();
    j["type"] = "ellipse";
    j["cx"] = cx;
    j["cy"] = cy;
    j["rx"] = rx;
    j["ry"] = ry;
    add_blend_fields(j, *this);
    return j;
}

std::unique_ptr<MaskShape> EllipseShape::clone() const
{
    return std::make_unique<EllipseShape>(*this);
}

// ---------------------------------------------------------------------------
// PolygonShape

PolygonShape::PolygonShape(std::vector<std::pair<double, double>> apoints) : points(std::move(apoints))
{
    color = QColor(180, 0, 255, 180);
    fill_color = QColor(180, 0, 255, 40);
}

// Even-odd test: it follows a ray towards larger x and flips the result at each edge crossed. A
// polygon still being drawn is never hit.
bool PolygonShape::contains(double nx, double ny) const
{
    if (!closed || points.size() < 3)
        return false;
    bool inside = false;
    const std::size_t n = points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        // An edge counts only when its ends lie on different sides of ny, which also rules out a
        // horizontal edge and so a division by zero. For the unit square and the point (0.5, 0.5),
        // the edge at x = 1 is crossed and the one at x = 0 is not, so a single flip leaves the
        // point inside.
        if ((yi > ny) != (yj > ny) && nx < (xj - xi) * (ny - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

std::array<double, 4> PolygonShape::get_bounds() const
{
    if (points.empty())
        return {0.0, 0.0, 0.0, 0.0};
    std::array<double, 4> b{points[0].first, points[0].second, points[0].first, points[0].second};
    for (const auto &[x, y] : points) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    }
    return b;
}

void PolygonShape::move(double dx, double dy)
{
    for (auto &[x, y] : points) {
        x += dx;
        y += dy;
    }
}

void PolygonShape::draw(QPainter &painter, const QRectF &final_rect) const
{
    if (points.empty())
        return;
    painter.save();
    // One point has no line to draw yet, so a small ring in the shape's own colour marks it,
    // selected or not.
    if (points.size() == 1) {
        draw_ring(painter, _n2w(points[0].first, points[0].second, final_rect), 4.0, color, 2.0);
        painter.restore();
        return;
    }
    QPolygonF poly;
    for (const auto &[x, y] : points)
        poly << _n2w(x, y, final_rect);
    const QPen pen = shape_pen(*this, "#B400FF");
    if (closed) {
        set_fill(*this, painter, final_rect);
        painter.setPen(pen);
        painter.drawPolygon(poly);
    } else {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(poly);
    }
    // The vertices of an open polygon are marked even when it is not selected.
    if (selected || !closed) {
        for (const QPointF &p : poly)
            draw_vertex_dot(painter, p, pen.color());
    }
    // The green ring appears from the third point on, the count at which close() starts to take
    // effect.
    if (!closed && points.size() >= 3)
        draw_ring(painter, poly.front(), 10.0, QColor(QStringLiteral("#00FF00")), 2.0);
    painter.restore();
}

QPainterPath PolygonShape::get_mask_path(int width, int height) const
{
    QPainterPath path;
    if (points.size() < 3)
        return path;
    QPolygonF poly;
    for (const auto &[x, y] : points)
        poly << QPointF(x * width, y * height);
    // The path keeps Qt's default odd-even filling, which agrees with contains() where the outline
    // crosses itself.
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

std::vector<ShapeHandle> PolygonShape::get_handles() const
{
    std::vector<ShapeHandle> out;
    out.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        out.push_back(
            {QStringLiteral("pt_") + QString::number(qulonglong(i)), points[i].first, points[i].second});
    return out;
}

void PolygonShape::resize_handle(const QString &id, double nx, double ny, bool proportional)
{
    const qsizetype sep = id.indexOf(QLatin1Char('_'));
    if (sep < 0)
        return;
    const auto idx = parse_int(u8(id.mid(sep + 1)));
    // An id whose tail is not a number within the list is ignored, so an outdated handle id cannot
    // index past the end.
    if (!idx || *idx < 0 || *idx >= static_cast<long long>(points.size()))
        return;
    if (!proportional) {
        points[std::size_t(*idx)] = {nx, ny};
        return;
    }
    // A proportional drag scales all points about the centre of the bounding box. With a box from
    // 0.2 to 0.6 on both axes the centre is 0.4; dragging the point (0.6, 0.6) to (0.7, 0.5) gives
    // 0.3 / 0.2 = 1.5, and the point lands on (0.7, 0.7), not under the pointer.
    const auto b = get_bounds();
    const double pcx = (b[0] + b[2]) / 2.0;
    const double pcy = (b[1] + b[3]) / 2.0;
    const double hw = (b[2] - b[0]) / 2.0;
    const double hh = (b[3] - b[1]) / 2.0;
    if (hw == 0.0 || hh == 0.0)
        return;
    const auto [ox, oy] = points[std::size_t(*idx)];
    const double ref = std::max(std::abs(ox - pcx), std::abs(oy - pcy));
    // A point exactly at the centre gives no distance to scale from, and would divide by zero.
    if (ref == 0.0)
        return;
    const double scale = std::max(std::abs(nx - pcx), std::abs(ny - pcy)) / ref;
    for (auto &[x, y] : points) {
        x = pcx + (x - pcx) * scale;
        y = pcy + (y - pcy) * scale;
    }
}

Json PolygonShape::to_dict() const
{
    Json j = Json::object();
    j["type"] = "polygon";
    j["points"] = points_json(points);
    j["closed"] = closed;
    add_blend_fields(j, *this);
    return j;
}

std::unique_ptr<MaskShape> PolygonShape::clone() const
{
    return std::make_unique<PolygonShape>(*this);
}

void PolygonShape::add_point(double nx, double ny)
{
    points.emplace_back(nx, ny);
}

void PolygonShape::close()
{
    if (points.size() >= 3)
        closed = true;
}

// The threshold is in page fractions, not pixels: on an 800x400 view the default 0.015 is 12
// pixels across but 6 down.
bool PolygonShape::is_near_first(double nx, double ny, double threshold) const
{
    if (points.empty())
        return false;
    return std::abs(nx - points[0].first) < threshold && std::abs(ny - points[0].second) < threshold;
}

// ---------------------------------------------------------------------------

void draw_vertex_dot(QPainter &painter, const QPointF &at, const QColor &colour)
{
    // This helper and draw_ring replace the painter's pen and brush without restoring them, so
    // callers must save the state or set it again.
    QPen pen(Qt::white);
    pen.setWidthF(1.0);
    painter.setPen(pen);
    painter.setBrush(colour);
    painter.drawEllipse(at, 3.0, 3.0);
}

void draw_ring(QPainter &painter, const QPointF &at, double radius, const QColor &colour, double width)
{
    QPen pen(colour);
    pen.setWidthF(width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, radius, radius);
}

} // namespace zentile
