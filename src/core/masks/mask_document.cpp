#include "core/masks/mask_document.h"

namespace zentile {

QImage ExportDocument::render_page_rgb(int)
{
    throw Error("this document cannot render its page");
}

QImage ExportDocument::render_elements_batch(const QStringList &, int)
{
    throw Error("this document cannot render element masks");
}

QImage ExportDocument::render_color_mask(const QString &, int)
{
    throw Error("this document cannot render ink masks");
}

namespace {

PlacedImage placed_whole(QImage img)
{
    if (img.isNull())
        return {};
    const QSize size = img.size();
    return {std::move(img), QPoint(0, 0), size};
}

} // namespace

PlacedImage ExportDocument::render_elements_batch_part(const QStringList &ids, int dpi)
{
    return placed_whole(render_elements_batch(ids, dpi));
}

PlacedImage ExportDocument::render_color_mask_part(const QString &color_key, int dpi)
{
    return placed_whole(render_color_mask(color_key, dpi));
}

PlacedImage ExportDocument::render_layer_mask_part_of(const Json &layer_id, const QString &output_path, int dpi)
{
    return placed_whole(render_layer_mask_of(layer_id, output_path, dpi));
}

QImage ExportDocument::render_layer_mask(const Json &, int)
{
    throw Error("this document cannot render layer masks");
}

QImage ExportDocument::render_base_texture(const std::optional<NormRect> &, int, const QString &)
{
    throw Error("this document cannot render the base texture as an image");
}

QImage ExportDocument::render_page_rgba_image(int)
{
    throw Error("this document cannot render its page as an image");
}

} // namespace zentile
