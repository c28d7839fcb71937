#pragma once
// A one-page mask raster drawn with MuPDF's draw device: paths and texts redrawn
// from the page analysis onto a pixmap of the size MuPDF gives a page render.

#include "core/pdf/pdf_document.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zentile {

enum class SegmentKind { Line, Rect, Curve, Quad };

// One drawing item: a line p0-p1, a rectangle with corners p0 and p1, a cubic
// Bézier p0..p3, or a quadrilateral drawn p0, p1, p2, p3 and closed.
struct MaskSegment
{
    SegmentKind kind = SegmentKind::Line;
    std::array<QPointF, 4> p{};
};

using MaskRgb = std::array<float, 3>;

// How a path is painted; unset colours mean not filled / not stroked.
struct MaskPaint
{
    std::optional<MaskRgb> fill;
    std::optional<MaskRgb> stroke;
    float fill_opacity = 1.0f;
    float stroke_opacity = 1.0f;
    float width = 1.0f;
    int cap = 0;
    int join = 0;
    bool close = false;
    std::vector<float> dashes; // empty: solid
    float dash_phase = 0.0f;
    bool even_odd = false;
};

// Owns the pixmap and the draw device. Texts are drawn at once; paths are queued
// and drawn together by commit_paths(), after every text, as one painted sequence.
// Used by one thread; MuPDF calls go through the calling thread's context.
class MaskCanvas
{
public:
    // What the pixmap holds: RGB on white, RGB with alpha on transparency, or the
    // alpha alone (the coverage of what is drawn, colours ignored).
    enum class Pixels { White, Transparent, Coverage };

    // How much of the page the pixmap covers: all of it, or only the box of what is
    // drawn (with a margin for antialiasing), the rest being the background; drawing
    // then waits for finish().
    enum class Extent { Page, Drawn };

    // A pixmap for the page box at dpi (MuPDF's rounding of the scaled box),
    // transparent with alpha, white without. Throws PdfError.
    MaskCanvas(const PageBox &page, double dpi, bool alpha);
    MaskCanvas(const PageBox &page, double dpi, Pixels pixels, Extent extent = Extent::Page);
    ~MaskCanvas();
    MaskCanvas(const MaskCanvas &) = delete;
    MaskCanvas &operator=(const MaskCanvas &) = delete;

    // Queues the segments with the paint. Returns false, queueing nothing, when the
    // paint is refused (values MuPDF cannot take: a negative or non-finite width,
    // opacities outside 0..1, caps or joins outside 0..2, a bad dash list) or when
    // the path cannot be built.
    bool queue_path(const std::vector<MaskSegment> &segments, const MaskPaint &paint);
    [[nodiscard]] int queued_paths() const;
    // Draws every queued path, in order, once. Throws PdfError.
    void commit_paths();

    // Writes text in MuPDF's default font (Helvetica) at the baseline origin, of the
    // given size, along dir (a unit vector in page space, y downwards), in rgb.
    // Returns false when it cannot be written.
    bool write_text(QPointF origin, double size, const QString &text, QPointF dir, MaskRgb rgb);

    // Ends drawing; the pixmap is complete afterwards. Throws PdfError.
    void finish();
    // Inverts every colour sample (after finish). Throws PdfError.
    void invert();
    // The pixmap, until image() or coverage() takes its pixels.
    [[nodiscard]] const PdfPixmap &pixmap() const;
    // The page pixmap's size, and where this pixmap lies in it (after finish).
    [[nodiscard]] QSize page_size() const;
    [[nodiscard]] QPoint offset() const;
    // The pixels as PdfPixmap::to_qimage gives them (after finish); MuPDF drew them
    // into this image, which is handed over without a copy.
    [[nodiscard]] QImage image() const;
    // The coverage as Grayscale8 (after finish; a Coverage canvas).
    [[nodiscard]] QImage coverage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zentile
