#pragma once
// Rules of the document load that need no window: progress and ink texts, the
// companion manifest's place and the cut-line snap rectangles.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace zentile {

// One item of a page drawing, as the snap rectangles read it: "l" (two points),
// "re" (rect), "c" (four points: start, two controls, end); other kinds ("qu", ...)
// give nothing.
struct SnapItem
{
    std::string kind;
    std::vector<QPointF> points;
    QRectF rect;
};

// "[{val}%] {msg}" when 0 < val < 100, else msg alone.
[[nodiscard]] QString load_progress_text(int val, const QString &msg);

// One row of the ink list: "<ink key> (<count> items)".
[[nodiscard]] QString ink_row_text(const QString &key, long long count);

// <folder of source>/<file name without its last extension>_Zentile/manifest.json.
[[nodiscard]] QString companion_manifest_path(const QString &source);

// The snap rectangle (x, y, w, h) of one item normalised to the page (x and width by
// page_w, y and height by page_h), or no value for a kind that gives none. A
// horizontal or vertical line gives a rectangle of zero height or width.
[[nodiscard]] std::optional<QRectF> snap_rect_from_item(const SnapItem &item, double page_w, double page_h);

} // namespace zentile
