#include "ui/canvas/canvas_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zentile {

QPointF CanvasView::origin_at(double z) const
{
    return {(widget.width() - image.width() * z) / 2.0, (widget.height() - image.height() * z) / 2.0};
}

QRectF CanvasView::final_rect() const
{
    if (!has_image())
        return {0.0, 0.0, 1.0, 1.0};
    const QPointF o = origin();
    return {o.x() + pan.x(), o.y() + pan.y(), image.width() * zoom, image.height() * zoom};
}

QRect CanvasView::display_rect() const
{
    const QRectF f = final_rect();
    return {static_cast<int>(f.x()), static_cast<int>(f.y()), static_cast<int>(f.width()),
            static_cast<int>(f.height())};
}

QPointF CanvasView::widget_to_image(QPointF w) const
{
    const QPointF o = origin();
    return {(w.x() - o.x() - pan.x()) / zoom, (w.y() - o.y() - pan.y()) / zoom};
}

QPointF CanvasView::widget_to_norm(QPointF w) const
{
    if (!has_image())
        return {0.0, 0.0};
    const QPointF p = widget_to_image(w);
    return {p.x() / image.width(), p.y() / image.height()};
}

void CanvasView::zoom_at(QPointF cursor, int angle_delta_y)
{
    if (!has_image())
        return;
    const QPointF p = widget_to_image(cursor);
    const double factor = angle_delta_y > 0 ? kZoomInFactor : kZoomOutFactor;
    const double z = std::clamp(zoom * factor, kZoomMin, kZoomMax);
    const QPointF o = origin_at(z);
    pan = QPoint(static_cast<int>(cursor.x() - o.x() - p.x() * z),
                 static_cast<int>(cursor.y() - o.y() - p.y() * z));
    zoom = z;
}

void CanvasView::fit()
{
    if (!has_image() || widget.width() <= 0 || widget.height() <= 0)
        return;
    pan = QPoint(0, 0);
    zoom = std::min(double(widget.width()) / image.width(), double(widget.height()) / image.height());
}

std::vector<bool> spaced_ruler_labels(const std::vector<RulerTick> &ticks,
                                      const std::function<double(long long)> &width, double gap)
{
    std::vector<bool> shown(ticks.size(), false);
    bool any = false;
    double free_from = 0.0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        if (any && ticks[i].pos < free_from)
            continue;
        shown[i] = true;
        any = true;
        free_from = ticks[i].pos + width(ticks[i].label) + gap;
    }
    return shown;
}

std::vector<RulerTick> ruler_ticks(double display_pos, double zoom, int extent)
{
    std::vector<RulerTick> ticks;
    const double step = 100.0 * zoom;
    if (!(step > 0.0))
        return ticks;
    double pos = std::fmod(display_pos, step);
    if (pos < 0.0)
        pos += step;
    long long label = -static_cast<long long>(std::floor(display_pos / step)) * 100;
    for (; pos < extent; pos += step, label += 100)
        ticks.push_back({pos, label});
    return ticks;
}

Gesture classify_gesture(QPoint press, QPoint release)
{
    const int dist = std::abs(release.x() - press.x()) + std::abs(release.y() - press.y());
    return dist < kClickDistance ? Gesture::Click : Gesture::Marquee;
}

int guide_line(GuideAxis axis, double value, const QRect &display)
{
    return axis == GuideAxis::Horizontal ? static_cast<int>(display.y() + value * display.height())
                                         : static_cast<int>(display.x() + value * display.width());
}

std::optional<GuideAxis> ruler_strip_at(QPoint press)
{
    if (press.y() <= kRulerSize && press.x() > kRulerSize)
        return GuideAxis::Horizontal;
    if (press.x() <= kRulerSize && press.y() > kRulerSize)
        return GuideAxis::Vertical;
    return std::nullopt;
}

std::optional<GuideAxis> pick_guide(std::vector<double> &guides_h, std::vector<double> &guides_v, QPoint press,
                                    const QRect &display)
{
    for (auto it = guides_h.begin(); it != guides_h.end(); ++it)
        if (std::abs(press.y() - guide_line(GuideAxis::Horizontal, *it, display)) <= kGuidePickDistance) {
            guides_h.erase(it);
            return GuideAxis::Horizontal;
        }
    for (auto it = guides_v.begin(); it != guides_v.end(); ++it)
        if (std::abs(press.x() - guide_line(GuideAxis::Vertical, *it, display)) <= kGuidePickDistance) {
            guides_v.erase(it);
            return GuideAxis::Vertical;
        }
    return std::nullopt;
}

bool guide_kept(GuideAxis axis, QPoint release)
{
    return axis == GuideAxis::Horizontal ? release.y() > kRulerSize : release.x() > kRulerSize;
}

} // namespace zentile
