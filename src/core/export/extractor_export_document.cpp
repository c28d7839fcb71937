#include "core/export/extractor_export_document.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/export/base_texture.h"
#include "core/masks/member_cache.h"
#include "core/masks/member_masks.h"
#include "core/pdf/pdf_display_list.h"
#include "core/pdf/pdf_document.h"
#include <optional>
#include "core/raster/image_files.h"
#include "core/util/error.h"
#include "core/util/text.h"

namespace zentile {

namespace {

// Where export_base_texture puts the image instead of a file on this thread, while
// render_base_texture asks for it.
thread_local QImage *t_base_capture = nullptr;

class BaseCapture
{
public:
    explicit BaseCapture(QImage *target) : _previous(t_base_capture) { t_base_capture = target; }
    ~BaseCapture() { t_base_capture = _previous; }
    BaseCapture(const BaseCapture &) = delete;
    BaseCapture &operator=(const BaseCapture &) = delete;

private:
    QImage *_previous;
};

} // namespace

ExtractorExportDocument::ExtractorExportDocument(AIExtractor &extractor, ColorExtractor &color_extractor)
    : _extractor(extractor), _color_extractor(color_extractor)
{}

PageSize ExtractorExportDocument::page_size()
{
    if (!_extractor.doc)
        throw Error("no open document");
    const PageBox box = _extractor.doc->page_rect(0);
    return {box.width(), box.height()};
}

QImage ExtractorExportDocument::render_page_rgba_image(int dpi)
{
    if (!_extractor.doc)
        throw Error("no open document");
    std::optional<PdfDisplayList> page_list;
    {
        const PdfDocument::Lock lock = _extractor.doc->lock();
        const CutLinesHidden hidden(*_extractor.doc);
        page_list.emplace(*_extractor.doc);
    }
    return page_list->render_image(dpi, true, PdfColorSpace::rgb);
}

std::shared_ptr<MemberCache> ExtractorExportDocument::member_cache()
{
    return member_cache_of(_extractor.doc);
}

void ExtractorExportDocument::render_page_rgba(int dpi, const QString &output_path)
{
    write_png_file(render_page_rgba_image(dpi), output_path);
}

QImage ExtractorExportDocument::render_base_texture(const std::optional<NormRect> &roi, int res,
                                                    const QString &projection_type)
{
    // Asked through export_base_texture, so that a subclass intercepting that call
    // still sees every base render; the render lands here instead of a file.
    QImage out;
    BaseCapture capture(&out);
    export_base_texture(roi, res, QString(), projection_type);
    if (out.isNull())
        throw Error("cannot render the base texture");
    return out;
}

QImage ExtractorExportDocument::render_page_rgb(int dpi)
{
    if (!_extractor.doc)
        throw Error("no open document");
    return render_page(*_extractor.doc, dpi, false, PdfColorSpace::rgb);
}

QImage ExtractorExportDocument::render_elements_batch(const QStringList &ids, int dpi)
{
    return render_elements_batch_mask(_color_extractor, ids, dpi);
}

QImage ExtractorExportDocument::render_color_mask(const QString &color_key, int dpi)
{
    return zentile::render_color_mask(_color_extractor, u8(color_key), dpi);
}

PlacedImage ExtractorExportDocument::render_elements_batch_part(const QStringList &ids, int dpi)
{
    return zentile::render_elements_batch_part(_color_extractor, ids, dpi);
}

PlacedImage ExtractorExportDocument::render_color_mask_part(const QString &color_key, int dpi)
{
    return zentile::render_color_mask_part(_color_extractor, u8(color_key), dpi);
}

QImage ExtractorExportDocument::render_layer_mask(const Json &layer_id, int dpi)
{
    return _extractor.render_layer_mask(layer_id, dpi, PdfColorSpace::gray);
}

QImage ExtractorExportDocument::render_layer_mask_of(const Json &layer_id, const QString &output_path, int dpi)
{
    return _extractor.render_layer_mask(layer_id, dpi,
                                        layer_mask_is_gray(output_path) ? PdfColorSpace::gray
                                                                        : PdfColorSpace::rgb);
}

PlacedImage ExtractorExportDocument::render_layer_mask_part_of(const Json &layer_id, const QString &output_path,
                                                               int dpi)
{
    PagePart part = _extractor.render_layer_mask_part(layer_id, dpi,
                                                      layer_mask_is_gray(output_path) ? PdfColorSpace::gray
                                                                                      : PdfColorSpace::rgb);
    return {std::move(part.image), part.at, part.frame};
}

void ExtractorExportDocument::export_base_texture(const std::optional<NormRect> &roi, int res,
                                                  const QString &output_path, const QString &projection_type)
{
    if (t_base_capture) {
        *t_base_capture = zentile::render_base_texture(_extractor, roi, res, projection_type);
        return;
    }
    zentile::export_base_texture(_extractor, roi, res, output_path, projection_type);
}

bool ExtractorExportDocument::export_elements_batch_mask(const QStringList &ids, const QString &output_path,
                                                         int dpi)
{
    return zentile::export_elements_batch_mask(_color_extractor, ids, output_path, dpi, true);
}

bool ExtractorExportDocument::export_color_mask(const QString &color_key, const QString &output_path, int dpi)
{
    return zentile::export_color_mask(_color_extractor, u8(color_key), output_path, dpi);
}

void ExtractorExportDocument::export_layer_mask(const Json &layer_id, const QString &output_path, int dpi)
{
    _extractor.export_layer_mask(layer_id, output_path, dpi);
}

QString export_pbr_scene_v2(AIExtractor &extractor, ColorExtractor &color_extractor, Json &layers_data,
                            const PbrExportOptions &options)
{
    ExtractorExportDocument document(extractor, color_extractor);
    return export_pbr_scene_v2(document, layers_data, options);
}

} // namespace zentile
