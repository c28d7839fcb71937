#pragma once
// The toolkit's smooth scaling of a grey image (QImage::scaled with
// Qt::SmoothTransformation: bilinear up, area-averaging down, per axis, in its fixed
// point) computed over a part: a frame that is 0 outside one box is scaled only
// where the box reaches, with the same bytes as scaling the whole frame.

#include <QImage>
#include <QPoint>
#include <QSize>

namespace zentile {

struct ScaledPart
{
    QImage grey; // Grayscale8; null when nothing can be non-zero
    QPoint at;   // its place in the scaled frame
};

// True when the toolkit scales a grey frame to target by the fixed-point scaler
// reproduced here: frames of a megapixel or more, or shrunk below half on an axis.
// Smaller frames it paints through a bilinear transform instead.
[[nodiscard]] bool scaled_by_area(QSize frame, QSize target);

// `box` (grey) lies at `at` in a frame of size `frame` whose other pixels are 0; the
// result is the part of the frame scaled to `target` that can be non-zero, with the
// toolkit's bytes where scaled_by_area(frame, target).
[[nodiscard]] ScaledPart smooth_scale_part(const QImage &box, QPoint at, QSize frame, QSize target);

} // namespace zentile
