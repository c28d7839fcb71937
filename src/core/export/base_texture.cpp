#include "core/export/base_texture.h"

#include "core/analysis/ai_extractor.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_layers.h"
#include "core/raster/image_files.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/text.h"

#include <QImage>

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
    : _switched(doc, enabled_cut_line_groups(doc), false, "[PBR_v2]", "cannot switch the cut-line layer back on: ")
{
}

QString export_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                            const QString &output_path, const QString &projection_type)
{
    // The rendering is converted in memory: a PNG round trip through a side file
    // gives the same pixels, and Qt's reader refuses large renders by default.
    QImage rendered;
    {
        PdfDocument::Lock lock = doc.lock();
        const PageBox box = doc.page_rect(0);
        const PageSize page{box.width(), box.height()};
        const NormRect roi = roi_rect_data.value_or(NormRect{0.0, 0.0, 1.0, 1.0});
        const int dpi = export_base_dpi(res_val, page, roi);
        CutLinesHidden hidden(doc);
        rendered = render_page(doc, dpi, false);
    }
    if (rendered.isNull())
        throw Error("cannot render the base texture for " + u8(output_path));

    QImage img = to_rgba(rendered);
    const NormRect roi = roi_rect_data.value_or(NormRect{0.0, 0.0, 1.0, 1.0});
    const QRect crop_box = roi_crop_box(roi, img.size());
    if (!crop_box.isEmpty()) {
        img = crop(img, crop_box, RasterFill::zero());
        if (is_cylindrical(projection_type))
            img = widen_cylindrical(img, RasterFill::zero());
    }
    write_png_file(img, output_path);
    return output_path;
}

QString export_base_texture(const AIExtractor &extractor, const std::optional<NormRect> &roi_rect_data,
                            int res_val, const QString &output_path, const QString &projection_type)
{
    if (!extractor.doc)
        throw Error("no document is open for the base texture " + u8(output_path));
    return export_base_texture(*extractor.doc, roi_rect_data, res_val, output_path, projection_type);
}

} // namespace zentile
