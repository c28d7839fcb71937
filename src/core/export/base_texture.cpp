#include "core/export/base_texture.h"

#include "core/analysis/ai_extractor.h"
#include "core/pdf/page_canvas.h"
#include "core/pdf/page_recording.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_layers.h"
#include "core/raster/image_files.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QImage>

#include <optional>
#include <vector>

namespace zentile {

namespace {

std::vector<int> enabled_cut_line_groups(const PdfDocument &doc)
{
    std::vector<int> out;
    for (const OptionalContentGroup &g : optional_content_groups(doc))
        if (g.name == kCutLineLayer && g.on)
            out.push_back(g.index);
    return out;
}

} // namespace

CutLinesHidden::CutLinesHidden(const PdfDocument &doc)
    : _switched(doc, enabled_cut_line_groups(doc), false, "[PBR_v2]",
                "cannot switch the cut-line layer back on: ")
{}

namespace {

// Page 0 at the base-texture DPI with the cut lines hidden, as opaque RGB.
QImage render_base_page(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val)
{
    // The lock is held while the page is recorded with the cut lines switched off,
    // not while it is drawn.
    std::optional<PageRecording> recording;
    PageBox bounds;
    int dpi = 0;
    {
        PdfDocument::Lock lock = doc.lock();
        const PageBox box = doc.page_rect(0);
        const PageSize size{box.width(), box.height()};
        dpi = export_base_dpi(res_val, size, roi_rect_data.value_or(NormRect{0.0, 0.0, 1.0, 1.0}));
        CutLinesHidden hidden(doc);
        const PdfPage page(doc, 0);
        bounds = page.bound();
        recording.emplace(page);
    }
    return render_recording_rgb(*recording, bounds, dpi);
}

// The ROI cut out of the render and widened for a cylindrical projection. Margins
// outside the page and the widening are transparent; without them the render stays
// opaque RGB.
QImage cut_base(const QImage &rendered, const std::optional<NormRect> &roi_rect_data,
                const QString &projection_type)
{
    const QRect crop_box = roi_crop_box(roi_rect_data.value_or(NormRect{0.0, 0.0, 1.0, 1.0}), rendered.size());
    const bool cylindrical = is_cylindrical(projection_type);
    if (crop_box.isEmpty() || (!cylindrical && crop_box == QRect(QPoint(0, 0), rendered.size())))
        return rendered;
    const bool margins = cylindrical || !QRect(QPoint(0, 0), rendered.size()).contains(crop_box);
    QImage img = crop(margins ? to_rgba(rendered) : rendered, crop_box, RasterFill::zero());
    if (cylindrical)
        img = widen_cylindrical(img, RasterFill::zero());
    return img;
}

} // namespace

QImage render_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                           const QString &projection_type)
{
    const QImage rendered = render_base_page(doc, roi_rect_data, res_val);
    if (rendered.isNull())
        throw Error("cannot render the base texture");
    return cut_base(rendered, roi_rect_data, projection_type);
}

QString export_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                            const QString &output_path, const QString &projection_type)
{
    // The rendering is converted in memory: a PNG round trip through a side file
    // gives the same pixels, and Qt's reader refuses large renders by default.
    const QImage rendered = render_base_page(doc, roi_rect_data, res_val);
    if (rendered.isNull())
        throw Error("cannot render the base texture for " + u8(output_path));
    write_opaque_rgba_png_file(cut_base(rendered, roi_rect_data, projection_type), output_path);
    return output_path;
}

QImage render_base_texture(const AIExtractor &extractor, const std::optional<NormRect> &roi_rect_data,
                           int res_val, const QString &projection_type)
{
    if (!extractor.doc)
        throw Error("no document is open for the base texture");
    return render_base_texture(*extractor.doc, roi_rect_data, res_val, projection_type);
}

QString export_base_texture(const AIExtractor &extractor, const std::optional<NormRect> &roi_rect_data,
                            int res_val, const QString &output_path, const QString &projection_type)
{
    if (!extractor.doc)
        throw Error("no document is open for the base texture " + u8(output_path));
    return export_base_texture(*extractor.doc, roi_rect_data, res_val, output_path, projection_type);
}

} // namespace zentile
