#pragma once
// The export's view of the open document: the analysers' page 0, base texture and
// member-mask renderers.

#include "core/export/pbr_export.h"

namespace zentile {

class AIExtractor;
class ColorExtractor;

class ExtractorExportDocument : public ExportDocument
{
public:
    // Borrows both analysers for the export's duration.
    ExtractorExportDocument(AIExtractor &extractor, ColorExtractor &color_extractor);

    PageSize page_size() override;
    void export_base_texture(const std::optional<NormRect> &roi, int res, const QString &output_path,
                             const QString &projection_type) override;
    void render_page_rgba(int dpi, const QString &output_path) override;
    bool export_elements_batch_mask(const QStringList &ids, const QString &output_path, int dpi) override;
    bool export_color_mask(const QString &color_key, const QString &output_path, int dpi) override;
    void export_layer_mask(const Json &layer_id, const QString &output_path, int dpi) override;
    QImage render_page_rgb(int dpi) override;
    QImage render_elements_batch(const QStringList &ids, int dpi) override;
    QImage render_color_mask(const QString &color_key, int dpi) override;
    PlacedImage render_elements_batch_part(const QStringList &ids, int dpi) override;
    PlacedImage render_color_mask_part(const QString &color_key, int dpi) override;
    QImage render_layer_mask(const Json &layer_id, int dpi) override;
    QImage render_layer_mask_of(const Json &layer_id, const QString &output_path, int dpi) override;
    PlacedImage render_layer_mask_part_of(const Json &layer_id, const QString &output_path, int dpi) override;
    bool renders_images() const override { return true; }
    QImage render_base_texture(const std::optional<NormRect> &roi, int res,
                               const QString &projection_type) override;
    QImage render_page_rgba_image(int dpi) override;
    std::shared_ptr<MemberCache> member_cache() override;

private:
    AIExtractor &_extractor;
    ColorExtractor &_color_extractor;
};

} // namespace zentile
