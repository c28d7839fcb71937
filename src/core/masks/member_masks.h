#pragma once
// The member masks rendered from the page analysis: one ink in its own paint on
// transparency, and a batch of elements in white on black.

#include "core/masks/group_mask.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>

namespace zentile {

class ColorExtractor;

// Renders the ink color_key (its paths in their own paint, its texts in black) on a
// transparent RGB page of page 0's size at dpi into the PNG file output_path.
// Returns false, writing nothing, when there is no such ink; false with the console
// line "Error saving color mask: <error>" when rendering or saving fails; else true.
// Paint failures of single paths or texts are absorbed. Any thread; reads only the
// element records and page 0's rectangle.
bool export_color_mask(const ColorExtractor &extractor, const std::string &color_key,
                       const QString &output_path, double dpi = 150);

// Renders the listed elements (ids naming no element are skipped) black on a white RGB
// page of page 0's size at dpi, inverts it (white shapes on black) and writes the PNG
// file output_path. Strokes (and cut lines) are stroked, every other path filled, with
// the default line attributes; texts are written along their line; images contribute
// their linked clipping path, else their full box. Returns false, writing nothing, for
// an empty list; otherwise true once written. Throws PdfError or zentile::Error when
// rendering or saving fails. as_mask is always true here. Any thread.
bool export_elements_batch_mask(const ColorExtractor &extractor, const QStringList &elem_ids,
                                const QString &output_path, double dpi = 150, bool as_mask = true);

// The same renderings as images, without a file: the ink mask as RGBA (null when
// there is no such ink), the batch as RGB (null for an empty list). Throw PdfError
// when rendering fails. Any thread.
[[nodiscard]] QImage render_color_mask(const ColorExtractor &extractor, const std::string &color_key,
                                       double dpi = 150);
[[nodiscard]] QImage render_elements_batch_mask(const ColorExtractor &extractor, const QStringList &elem_ids,
                                                double dpi = 150);

// The ink mask's coverage alone (Grayscale8, the alpha of render_color_mask; null
// when there is no such ink), drawn on an alpha-only pixmap where that gives the
// same bytes. Throws PdfError. Any thread.
[[nodiscard]] QImage render_color_coverage(const ColorExtractor &extractor, const std::string &color_key,
                                           double dpi = 150);

// The same members drawn only over the box of what they draw: the ink's coverage
// (the alpha of render_color_mask) and the batch's grey (of
// render_elements_batch_mask), each with its place in the page image; null when
// those give a null image. The same bytes where they draw; MuPDF's work and the
// memory grow with the box, not the page. Throw PdfError. Any thread.
[[nodiscard]] PlacedMember render_color_coverage_placed(const ColorExtractor &extractor,
                                                        const std::string &color_key, double dpi = 150);
[[nodiscard]] PlacedMember render_elements_batch_placed(const ColorExtractor &extractor,
                                                        const QStringList &elem_ids, double dpi = 150);
// render_color_mask (RGBA) and render_elements_batch_mask (RGB) drawn over the box of
// what they draw, with its place in the page image: whole_image gives their bytes.
// Null where those give a null image. Throw PdfError. Any thread.
[[nodiscard]] PlacedImage render_color_mask_part(const ColorExtractor &extractor, const std::string &color_key,
                                                 double dpi = 150);
[[nodiscard]] PlacedImage render_elements_batch_part(const ColorExtractor &extractor,
                                                     const QStringList &elem_ids, double dpi = 150);

} // namespace zentile
