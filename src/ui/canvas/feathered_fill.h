#pragma once
// The softened fill of a feathered shape for the canvas, blurred over the shape's
// own box only (at most kMaxFeatherSide pixels a side, scaled up beyond) and kept
// between repaints, so a zoomed-in or busy canvas does not blur a page-sized layer
// per shape on every repaint.

#include <QImage>

#include <deque>
#include <string>
#include <unordered_map>

class QPainter;
class QRectF;

namespace zentile {

class MaskShape;

inline constexpr int kMaxFeatherSide = 1024;

// Blurred layers by shape geometry (relative to its box), colour, fading and scale.
class FeatherCache
{
public:
    [[nodiscard]] const QImage *find(const std::string &key) const;
    const QImage &insert(const std::string &key, QImage image);
    [[nodiscard]] int size() const { return int(_images.size()); }
    void clear()
    {
        _images.clear();
        _order.clear();
    }

private:
    static constexpr std::size_t kCapacity = 128;
    std::unordered_map<std::string, QImage> _images;
    std::deque<std::string> _order;
};

// Draws the shape's fill softened by its fading radius against final_rect (the
// image's display rectangle); false when the shape is not feathered.
bool draw_feathered_fill(QPainter &painter, const MaskShape &shape, const QRectF &final_rect,
                         FeatherCache &cache);

} // namespace zentile
