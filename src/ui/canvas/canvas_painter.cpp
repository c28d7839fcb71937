#include "ui/canvas/canvas_painter.h"

#include "ui/canvas/canvas_model.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace zentile {

namespace {

const QColor kBoxActive(255, 140, 0);
const QColor kBoxIdle(0, 200, 255);
const QColor kBoxOff(150, 150, 150);
const QColor kRoiGreen(0, 255, 0);
const QColor kRoiFrameSingle(255, 50, 50);

QFont pixel_font(const QPainter &painter, int px, bool bold)
{
    QFont f = painter.font();
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QRectF norm_to_widget(const QRectF &r, const QRect &d)
{
    return {d.x() + r.x() * d.width(), d.y() + r.y() * d.height(), r.width() * d.width(),
            r.height() * d.height()};
}

void paint_checkerboard(QPainter &p, QSize size)
{
    const QColor even(QStringLiteral("#333"));
    const QColor odd(QStringLiteral("#2A2A2A"));
    for (int row = 0; row * 20 < size.height(); ++row)
        for (int col = 0; col * 20 < size.width(); ++col)
            p.fillRect(col * 20, row * 20, 20, 20, (col + row) % 2 == 0 ? even : odd);
}

// Only the visible part of the image is scaled: the same pixels as scaling it all.
void paint_image(QPainter &p, const QPixmap &image, const QRect &d, QSize widget)
{
    const QRectF target = QRectF(d).intersected(QRectF(QPointF(0, 0), QSizeF(widget)));
    if (target.isEmpty() || d.width() <= 0 || d.height() <= 0)
        return;
    const double sx = double(image.width()) / d.width();
    const double sy = double(image.height()) / d.height();
    const QRectF source((target.x() - d.x()) * sx, (target.y() - d.y()) * sy, target.width() * sx,
                        target.height() * sy);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(target, image, source);
}

// A 2-pixel outline of drawRect(x, y, w, h) as a pen draws it (rows and columns
// x - 1 .. x + w, two wide), as four fills: the raster engine's fast path, where
// stroking thousands of boxes with a wide pen is slow. The outer corner pixels are
// filled (a bevel-joined pen may leave them out).
void fill_outline(QPainter &p, const QRect &r, const QColor &c)
{
    const int x = r.x() - 1;
    const int y = r.y() - 1;
    const int w = r.width() + 2;
    const int h = r.height() + 2;
    p.fillRect(x, y, w, 2, c);
    p.fillRect(x, y + h - 2, w, 2, c);
    p.fillRect(x, y, 2, h, c);
    p.fillRect(x + w - 2, y, 2, h, c);
}

void paint_highlights(QPainter &p, const CanvasModel &m, const QRect &d, QSize size)
{
    const QColor colour(QStringLiteral("#00A3FF"));
    // boxes wholly outside the widget are skipped
    const QRect visible = QRect(QPoint(0, 0), size).adjusted(-2, -2, 2, 2);
    for (const auto &b : m.highlights) {
        const double left = d.x() + b[0] * d.width();
        const double top = d.y() + b[1] * d.height();
        const double right = d.x() + b[2] * d.width();
        const double bottom = d.y() + b[3] * d.height();
        const QRect r(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                      static_cast<int>(bottom - top));
        if (r.width() < 0 || r.height() < 0) {
            // corners given swapped: the pen's own drawing
            p.setPen(QPen(colour, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        } else if (r.adjusted(-1, -1, 1, 1).intersects(visible)) {
            fill_outline(p, r, colour);
        }
    }
}

void paint_marquee(QPainter &p, const CanvasModel &m)
{
    if (!m.drag_start || !m.drag_current)
        return;
    QPen pen(Qt::white, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(QColor(255, 255, 255, 30));
    p.drawRect(QRect(*m.drag_start, *m.drag_current).normalized());
}

void paint_guides(QPainter &p, const CanvasModel &m, const QRect &d, QSize size)
{
    p.setPen(QPen(QColor(0, 255, 255, 200), 1));
    for (double g : m.guides_h) {
        const int y = guide_line(GuideAxis::Horizontal, g, d);
        p.drawLine(0, y, size.width(), y);
    }
    for (double g : m.guides_v) {
        const int x = guide_line(GuideAxis::Vertical, g, d);
        p.drawLine(x, 0, x, size.height());
    }
    if (m._dragging_guide == GuideAxis::Horizontal)
        p.drawLine(0, m.last_mouse_pos.y(), size.width(), m.last_mouse_pos.y());
    else if (m._dragging_guide == GuideAxis::Vertical)
        p.drawLine(m.last_mouse_pos.x(), 0, m.last_mouse_pos.x(), size.height());
}

void paint_rulers(QPainter &p, const CanvasModel &m, const QRect &d, QSize size)
{
    const QColor strip(QStringLiteral("#333"));
    p.fillRect(0, 0, size.width(), kRulerSize, strip);
    p.fillRect(0, 0, kRulerSize, size.height(), strip);
    p.setPen(QColor(QStringLiteral("#888")));
    const QFontMetrics fm = p.fontMetrics();
    const auto label_width = [&fm](long long v) { return double(fm.horizontalAdvance(QString::number(v))); };
    // labels closer than their width to the last one drawn are left out, their ticks kept
    constexpr double kLabelGap = 6.0;
    std::vector<RulerTick> ticks = ruler_ticks(d.x(), m.zoom_factor, size.width());
    std::erase_if(ticks, [](const RulerTick &t) { return !(t.pos > kRulerSize); });
    std::vector<bool> shown = spaced_ruler_labels(ticks, label_width, kLabelGap);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const int x = static_cast<int>(ticks[i].pos);
        p.drawLine(x, 15, x, 20);
        if (shown[i])
            p.drawText(x + 2, 4 + fm.ascent(), QString::number(ticks[i].label));
    }
    ticks = ruler_ticks(d.y(), m.zoom_factor, size.height());
    std::erase_if(ticks, [](const RulerTick &t) { return !(t.pos > kRulerSize); });
    // read upward, a label runs from its tick towards the top: spaced from the bottom
    std::vector<RulerTick> upward(ticks.rbegin(), ticks.rend());
    for (RulerTick &t : upward)
        t.pos = -t.pos;
    const std::vector<bool> up_shown = spaced_ruler_labels(upward, label_width, kLabelGap);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const int y = static_cast<int>(ticks[i].pos);
        p.drawLine(15, y, 20, y);
        if (!up_shown[ticks.size() - 1 - i])
            continue;
        p.save();
        p.translate(12, y + 2);
        p.rotate(-90);
        p.drawText(0, 0, QString::number(ticks[i].label));
        p.restore();
    }
    p.fillRect(0, 0, kRulerSize, kRulerSize, QColor(QStringLiteral("#222")));
}

void paint_rois(QPainter &p, const CanvasModel &m, const QRect &d, QSize size)
{
    const std::vector<QRectF> boxes = m.multi_roi_rects();
    const std::optional<QRectF> roi = m.roi_rect();
    if (!boxes.empty()) {
        for (int i = 0; i < int(boxes.size()); ++i) {
            const bool active = m.multi_roi_mode && i == m.active_roi_index;
            const QColor c = !m.multi_roi_mode ? kBoxOff : active ? kBoxActive : kBoxIdle;
            QColor fill = c;
            fill.setAlpha(!m.multi_roi_mode ? 20 : active ? 60 : 30);
            const QRectF r = norm_to_widget(boxes[std::size_t(i)], d);
            p.setPen(QPen(c, active ? 2 : 1));
            p.setBrush(fill);
            p.drawRect(r);
            p.setPen(QColor(255, 255, 255, m.multi_roi_mode ? 255 : 150));
            p.setFont(pixel_font(p, 14, true));
            p.drawText(r, Qt::AlignCenter, QString::number(i + 1));
        }
    } else if (roi) {
        p.setPen(QPen(kRoiGreen, 2));
        p.setBrush(QColor(0, 255, 0, 50));
        p.drawRect(norm_to_widget(*roi, d));
    }
    if (m.drawing_roi && m.roi_start && m.roi_current) {
        p.setPen(QPen(m.multi_roi_mode ? kBoxActive : kRoiGreen, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(norm_to_widget(QRectF(*m.roi_start, *m.roi_current).normalized(), d));
    }
    if (!m.mode_roi)
        return;
    const QColor frame = m.multi_roi_mode ? kBoxActive : kRoiFrameSingle;
    p.setPen(QPen(frame, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
    const QString top = m.multi_roi_mode ? QStringLiteral("BOX UNWRAP - Draw & drag multiple connected ROI")
                                         : QStringLiteral("ROI unlock - Drag inside to move | Arrows to nudge");
    const QString bottom = m.multi_roi_mode ? QStringLiteral("Push \"Box Unwrap Mode\" button again to lock")
                                            : QStringLiteral("Push \"Define ROI\" button to lock");
    // inside the frame and clear of the rulers, wrapped when the canvas is narrow
    const QRect room = QRect(QPoint(0, 0), size).adjusted(kRulerSize + 6, kRulerSize + 6, -6, -10);
    p.setFont(pixel_font(p, 16, true));
    p.drawText(room, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, top);
    p.setFont(pixel_font(p, 13, true));
    p.drawText(room, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, bottom);
}

void paint_shapes(QPainter &p, const CanvasModel &m, const QRect &d, QSize size, Qt::KeyboardModifiers mods)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF dr(d);
    for (const auto &shape : m.shapes) {
        if (!(shape->fading > 0.0)) {
            shape->draw(p, dr);
            continue;
        }
        // the softened fill from the cache, then the outline and handles unfilled
        draw_feathered_fill(p, *shape, dr, m.feather_cache);
        std::unique_ptr<MaskShape> outline = shape->clone();
        outline->fading = 0.0;
        outline->fill_color = Qt::transparent;
        outline->draw(p, dr);
    }
    if (const auto drawn = m.shape_being_drawn(mods))
        drawn->draw(p, dr);
    if (m.shape_tool == QLatin1String("select"))
        return;
    const QColor orange(255, 140, 0);
    p.setPen(QPen(orange, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(1, 1, -1, -1));
    QString name = m.shape_tool.toUpper();
    if (m.shape_tool == QLatin1String("rect"))
        name = QStringLiteral("RECTANGLE");
    p.setFont(pixel_font(p, 12, true));
    // 8 and 6 pixels inside the corner the rulers leave free
    p.drawText(QRect(kRulerSize + 8, kRulerSize + 6, size.width(), 20), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Drawing: ") + name);
    const bool ctrl = mods & Qt::ControlModifier;
    const QRect badge(m.last_mouse_pos + QPoint(15, 15), QSize(14, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(ctrl ? QColor(255, 50, 50) : QColor(50, 255, 50));
    p.drawEllipse(badge);
    p.setPen(Qt::black);
    p.drawText(badge, Qt::AlignCenter, ctrl ? QStringLiteral("-") : QStringLiteral("+"));
}


// Layers 1 and 3 (background and image) into the cache unless it holds them already.
const QImage &base_layer(const CanvasModel &m, const QPixmap &image, const QRect &d, QSize size, qreal dpr)
{
    CanvasModel::PaintCache &c = m.paint_cache;
    if (c.base.isNull() || c.base.deviceIndependentSize().toSize() != size ||
        c.base.devicePixelRatio() != dpr || c.base_bg != m.bg_color || c.base_display != d ||
        c.base_image != image.cacheKey()) {
        c.base = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
        c.base.setDevicePixelRatio(dpr);
        QPainter p(&c.base);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(QRect(QPoint(0, 0), size), QColor::fromString(m.bg_color));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paint_image(p, image, d, size);
        c.base_bg = m.bg_color;
        c.base_display = d;
        c.base_image = image.cacheKey();
    }
    return c.base;
}

// The two ruler strips (each with the corner) into the cache unless it holds them.
void paint_cached_rulers(QPainter &painter, const CanvasModel &m, const QRect &d, QSize size, qreal dpr)
{
    CanvasModel::PaintCache &c = m.paint_cache;
    const QString font = painter.font().key();
    const QSize top(size.width(), kRulerSize);
    const QSize left(kRulerSize, size.height());
    if (c.top_ruler.isNull() || c.top_ruler.deviceIndependentSize().toSize() != top ||
        c.left_ruler.deviceIndependentSize().toSize() != left || c.top_ruler.devicePixelRatio() != dpr ||
        c.ruler_display != d || c.ruler_zoom != m.zoom_factor || c.ruler_font != font) {
        for (auto [strip, extent] : {std::pair{&c.top_ruler, top}, std::pair{&c.left_ruler, left}}) {
            *strip = QImage(extent * dpr, QImage::Format_ARGB32_Premultiplied);
            strip->setDevicePixelRatio(dpr);
            strip->fill(Qt::transparent);
            QPainter p(strip);
            p.setFont(painter.font());
            paint_rulers(p, m, d, size);
        }
        c.ruler_display = d;
        c.ruler_zoom = m.zoom_factor;
        c.ruler_font = font;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), c.top_ruler);
    painter.drawImage(QPoint(0, 0), c.left_ruler);
    painter.restore();
}

} // namespace

void paint_canvas(QPainter &painter, const CanvasModel &model, const QPixmap &image, Qt::KeyboardModifiers mods)
{
    const QSize size = model.widget_size;
    if (!model.has_image() || image.isNull()) {
        painter.fillRect(QRect(QPoint(0, 0), size), QColor::fromString(model.bg_color));
        paint_checkerboard(painter, size);
        return;
    }
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRect d = model.view().display_rect();
    // background and image as one opaque copy when the background is opaque
    const QImage &base = base_layer(model, image, d, size, dpr);
    painter.save();
    if (QColor::fromString(model.bg_color).alpha() == 255)
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), base);
    painter.restore();
    paint_highlights(painter, model, d, size);
    paint_marquee(painter, model);
    paint_guides(painter, model, d, size);
    paint_cached_rulers(painter, model, d, size, dpr);
    paint_rois(painter, model, d, size);
    paint_shapes(painter, model, d, size, mods);
}

} // namespace zentile
