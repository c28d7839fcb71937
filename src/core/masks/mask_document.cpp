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
