#include "ui/canvas/feathered_fill.h"

#include "core/mask_shapes/mask_shape.h"
#include "core/raster/image_ops.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zentile {

const QImage *FeatherCache::find(const std::string &key) const
{
    const auto it = _images.find(key);
    return it == _images.end() ? nullptr : &it->second;
}

const QImage &FeatherCache::insert(const std::string &key, QImage image)
{
    if (_images.size() >= kCapacity && !_order.empty()) {
        _images.erase(_order.front());
        _order.pop_front();
    }
    _order.push_back(key);
    return _images[key] = std::move(image);
}

namespace {

void append_number(std::string &key, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::round(v * 100.0) / 100.0);
    key.append(buf, r.ptr);
    key.push_back(',');
}

} // namespace

bool draw_feathered_fill(QPainter &painter, const MaskShape &shape, const QRectF &final_rect,
                         FeatherCache &cache)
{
    if (!(shape.fading > 0.0) || final_rect.width() <= 0.0 || final_rect.height() <= 0.0)
        return false;
    // the page-sized layer the shape's blur is defined on, as the mask renderers use it
    const int w = std::max(1, int(final_rect.width()));
    const int h = std::max(1, int(final_rect.height()));
    const double radius = shape_softness_radius(shape.fading, w, h);
    const QPainterPath path = shape.get_mask_path(w, h);
    const QRectF box = path.boundingRect()
                           .adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2)
                           .intersected(QRectF(0, 0, w, h));
    if (box.isEmpty())
        return true;
    const QPointF origin(std::floor(box.x()), std::floor(box.y()));
    const QSizeF extent(std::ceil(box.right()) - origin.x(), std::ceil(box.bottom()) - origin.y());
    const double scale = std::min(1.0, kMaxFeatherSide / std::max(extent.width(), extent.height()));
    const QSize layer_size(std::max(1, int(std::ceil(extent.width() * scale))),
                           std::max(1, int(std::ceil(extent.height() * scale))));

    std::string key;
    key.reserve(256);
    append_number(key, radius * scale);
    append_number(key, scale);
    append_number(key, layer_size.width());
    append_number(key, layer_size.height());
    key += std::to_string(shape.fill_color.rgba());
    key.push_back('|');
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        key.push_back(char('0' + int(e.type)));
        append_number(key, e.x - origin.x());
        append_number(key, e.y - origin.y());
    }

    const QImage *soft = cache.find(key);
    if (!soft) {
        QImage layer(layer_size, QImage::Format_RGBA8888);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(shape.fill_color);
            p.scale(scale, scale);
            p.translate(-origin);
            p.drawPath(path);
        }
        soft = &cache.insert(key, blur(layer, radius * scale));
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(final_rect.topLeft() + origin,
                             QSizeF(layer_size.width() / scale, layer_size.height() / scale)),
                      *soft);
    painter.restore();
    return true;
}

} // namespace zentile
