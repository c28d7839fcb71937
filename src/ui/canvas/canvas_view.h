#pragma once
// The canvas's pure view rules: widget <-> page mapping, wheel zoom, rulers, guides
// and the click/marquee rule. No widget needed.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>
#include <functional>
#include <vector>

namespace zentile {

inline constexpr double kZoomMin = 0.1;
inline constexpr double kZoomMax = 50.0;
inline constexpr double kZoomInFactor = 1.25;
inline constexpr double kZoomOutFactor = 0.8;
inline constexpr int kRulerSize = 20;
inline constexpr int kGuidePickDistance = 4;
inline constexpr int kClickDistance = 5;

// Where the image of size `image` sits in a widget of size `widget` at a zoom and pan.
struct CanvasView
{
    QSize widget;
    QSize image; // empty without an image
    double zoom = 1.0;
    QPoint pan;

    [[nodiscard]] bool has_image() const { return image.width() > 0 && image.height() > 0; }
    // The centred origin (bx, by) at the current zoom, fractions kept.
    [[nodiscard]] QPointF origin() const { return origin_at(zoom); }
    [[nodiscard]] QPointF origin_at(double z) const;
    // The floating display rectangle; (0, 0, 1, 1) without an image.
    [[nodiscard]] QRectF final_rect() const;
    // The integer display rectangle painting uses (each value truncated toward zero).
    [[nodiscard]] QRect display_rect() const;
    // Normalised page position under a widget point, not clamped; (0, 0) without an image.
    [[nodiscard]] QPointF widget_to_norm(QPointF w) const;
    // Image-pixel position under a widget point.
    [[nodiscard]] QPointF widget_to_image(QPointF w) const;
    // One wheel step about the cursor: x1.25 for a positive delta, else x0.8, clamped
    // to kZoomMin..kZoomMax; the pan keeps the point under the cursor. No-op without image.
    void zoom_at(QPointF cursor, int angle_delta_y);
    // Pan (0, 0) and zoom min(W / pw, H / ph) (not clamped) when all sizes are positive.
    void fit();
};

struct RulerTick
{
    double pos = 0.0;    // widget pixels along the ruler
    long long label = 0; // image pixels
};

// Ticks every 100 x zoom widget pixels from `display_pos mod step` (a result in
// [0, step)) while below `extent`; empty when the step is not positive.
[[nodiscard]] std::vector<RulerTick> ruler_ticks(double display_pos, double zoom, int extent);

// Which tick labels to draw: a label is skipped when it would start less than
// `gap` pixels after the end of the last label drawn; `width` gives each label's extent.
[[nodiscard]] std::vector<bool> spaced_ruler_labels(const std::vector<RulerTick> &ticks,
                                                    const std::function<double(long long)> &width, double gap);

enum class Gesture { Click, Marquee };
// A Manhattan distance below kClickDistance is a click.
[[nodiscard]] Gesture classify_gesture(QPoint press, QPoint release);

enum class GuideAxis { Horizontal, Vertical };

// The painted widget line of a guide value along the display rectangle.
[[nodiscard]] int guide_line(GuideAxis axis, double value, const QRect &display);
// The ruler strip a press starts a new guide in: top strip (y <= 20, x > 20) a
// horizontal one, left strip (x <= 20, y > 20) a vertical one; the corner none.
[[nodiscard]] std::optional<GuideAxis> ruler_strip_at(QPoint press);
// Removes and returns the first guide within kGuidePickDistance of the press:
// horizontal ones first, in list order, then vertical ones.
[[nodiscard]] std::optional<GuideAxis> pick_guide(std::vector<double> &guides_h, std::vector<double> &guides_v,
                                                  QPoint press, const QRect &display);
// A dragged guide is kept when released beyond its ruler (> kRulerSize).
[[nodiscard]] bool guide_kept(GuideAxis axis, QPoint release);

} // namespace zentile
