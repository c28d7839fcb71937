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

// Where the ROI cut of a render lands in the base texture. Margins outside the page
// and the widening for a cylindrical projection are transparent; without them the
// texture stays opaque RGB.
struct BaseCut
{
    bool whole = true;        // the render itself
    bool transparent = false; // RGBA, 0 outside the render's part
    QRect crop_box;           // of the render
    QRect inside;             // the render's part in the texture, in render pixels
    QPoint at;                // where that part lands in the texture
    QSize size;               // of the texture
};

BaseCut base_cut(QSize rendered, const std::optional<NormRect> &roi_rect_data, const QString &projection_type)
{
    BaseCut cut;
    const QRect page(QPoint(0, 0), rendered);
    cut.crop_box = roi_crop_box(roi_rect_data.value_or(NormRect{0.0, 0.0, 1.0, 1.0}), rendered);
    cut.inside = page;
    cut.size = rendered;
    const bool cylindrical = is_cylindrical(projection_type);
    if (cut.crop_box.isEmpty() || (!cylindrical && cut.crop_box == page))
        return cut;
    cut.whole = false;
    cut.transparent = cylindrical || !page.contains(cut.crop_box);
    cut.inside = cut.crop_box & page;
    cut.at = cut.inside.topLeft() - cut.crop_box.topLeft();
    cut.size = cut.crop_box.size();
    if (cylindrical) {
        const CylindricalWidening wide = cylindrical_widening(cut.size);
        cut.size = wide.size;
        cut.at += wide.at;
    }
    return cut;
}

// The pixels of img inside r (within img), without a copy: valid while img is.
QImage view_of(const QImage &img, QRect r)
{
    const std::size_t pixel = std::size_t(img.depth() / 8);
    return QImage(img.constScanLine(r.top()) + std::size_t(r.left()) * pixel, r.width(), r.height(),
                  img.bytesPerLine(), img.format());
}

// The base texture made from the render.
QImage cut_base(const QImage &rendered, const BaseCut &cut)
{
    if (cut.whole)
        return rendered;
    if (!cut.transparent)
        return crop(rendered, cut.crop_box, RasterFill::zero());
    // Only the part inside the page is converted, straight into the texture.
    QImage img = new_raster(cut.size, QImage::Format_RGBA8888, RasterFill::zero());
    if (!cut.inside.isEmpty())
        paste(img, view_of(rendered, cut.inside), cut.at);
    return img;
}

} // namespace

QImage render_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                           const QString &projection_type)
{
    const QImage rendered = render_base_page(doc, roi_rect_data, res_val);
    if (rendered.isNull())
        throw Error("cannot render the base texture");
    return cut_base(rendered, base_cut(rendered.size(), roi_rect_data, projection_type));
}

QString export_base_texture(const PdfDocument &doc, const std::optional<NormRect> &roi_rect_data, int res_val,
                            const QString &output_path, const QString &projection_type)
{
    // The rendering is converted in memory: a PNG round trip through a side file
    // gives the same pixels, and Qt's reader refuses large renders by default.
    const QImage rendered = render_base_page(doc, roi_rect_data, res_val);
    if (rendered.isNull())
        throw Error("cannot render the base texture for " + u8(output_path));
    const BaseCut cut = base_cut(rendered.size(), roi_rect_data, projection_type);
    if (!cut.transparent) // the page or a part of it, read in place
        write_opaque_rgba_png_file(cut.whole ? rendered : view_of(rendered, cut.crop_box), output_path);
    else if (cut.inside.isEmpty())
        write_png_file(cut_base(rendered, cut), output_path);
    else // the transparent margins cost next to nothing to encode
        write_placed_png_file(to_rgba(view_of(rendered, cut.inside)), cut.at, cut.size, output_path);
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
