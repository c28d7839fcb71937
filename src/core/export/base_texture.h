#pragma once
// The base texture: page 0 rendered with the cut lines hidden, cut to the ROI,
// widened for cylindrical products, written as RGBA PNG.

#include "core/analysis/ink_keys.h"
#include "core/pdf/pdf_layers.h"
#include "core/raster/raster_rules.h"

#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace zentile {

class AIExtractor;
class PdfDocument;

// Switches every enabled "ZT_CUT" layer of doc off for its life and back on when it goes
// out of scope; a layer that cannot be switched back on is logged and left off. The
// caller holds the document's lock across its life. Throws PdfError from the switch-off,
// after switching back on what it had already switched off.
class CutLinesHidden
{
public:
    explicit CutLinesHidden(const PdfDocument &doc);

private:
    GroupsSwitched _switched;
};

// Renders page 0 of doc at the base-texture DPI for res_val across the larger ROI side
// (the whole page without an ROI), with every enabled "ZT_CUT" layer switched off for
// the render and on again afterwards, all under the document's lock. Cuts the ROI out
// and, for a cylindrical projection type, widens it with transparent margins. Writes
// output_path whole or not at all and returns output_path. Throws PdfError or zentile::Error; the cut-line layer is
// restored before any failure leaves. Any thread.
QString export_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                            const QString &output_path,
                            const QString &projection_type = QStringLiteral("Planar"));

// The base texture of export_base_texture as an image, without a file: RGB when
// nothing in it is transparent (no margin outside the page, no widening), else RGBA
// as the file holds it. Throws as export_base_texture. Any thread.
[[nodiscard]] QImage render_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data,
                                         int res_val,
                                         const QString &projection_type = QStringLiteral("Planar"));
[[nodiscard]] QImage render_base_texture(const AIExtractor &extractor,
                                         const std::optional<NormRect> &roi_rect_data, int res_val,
                                         const QString &projection_type = QStringLiteral("Planar"));

// The same for the extractor's open document (its `doc`).
QString export_base_texture(const AIExtractor &extractor, const std::optional<NormRect> &roi_rect_data,
                            int res_val, const QString &output_path,
                            const QString &projection_type = QStringLiteral("Planar"));

} // namespace zentile
