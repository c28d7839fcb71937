#include "ui/studio/preview_maps.h"

#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"
#include "ui/studio/studio_layer_model.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zentile {

namespace {

uchar level_of(double v)
{
    // int(v x 255), truncated toward zero, kept in 0..255
    const double t = std::trunc(v * 255.0);
    if (!(t > 0.0))
        return 0;
    return t >= 255.0 ? uchar(255) : static_cast<uchar>(t);
}

QImage flat_grey(int size, double v)
{
    return new_raster(QSize(size, size), QImage::Format_Grayscale8, RasterFill::grey(level_of(v)));
}

QImage flat_rgb(int size, const QColor &c, QImage::Format format)
{
    RasterFill fill{
        {static_cast<uchar>(c.red()), static_cast<uchar>(c.green()), static_cast<uchar>(c.blue()), 255}};
    return new_raster(QSize(size, size), format, fill);
}

QImage read_existing(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    return read_image_file(path);
}

QImage artwork_of(const Json *base, const QString &base_texture_path, int size)
{
    QImage art = base ? read_existing(layer_mask_path(*base)) : QImage();
    if (art.isNull())
        art = read_existing(base_texture_path);
    if (art.isNull())
        return new_raster(QSize(size, size), QImage::Format_RGBA8888, RasterFill{{255, 255, 255, 0}});
    return resize_lanczos(to_rgba(art), QSize(size, size));
}

QImage layer_mask_at(const QImage &file, int size, double opacity)
{
    QImage mask = resize_lanczos(to_grey(file), QSize(size, size));
    if (opacity < 1.0) {
        for (int y = 0; y < mask.height(); ++y) {
            uchar *row = mask.scanLine(y);
            for (int x = 0; x < mask.width(); ++x)
                row[x] = static_cast<uchar>(std::clamp(std::trunc(row[x] * opacity), 0.0, 255.0));
        }
    }
    return mask;
}

} // namespace

PreviewMaps compose_preview_maps(const StudioLayerModel &model, const QString &base_texture_path, int size,
                                 bool flip_x)
{
    const Json *base = model.entry(kBaseLayerId);
    const Json empty = Json::object();
    const Json &b = base ? *base : empty;

    PreviewMaps m;
    m.albedo = flat_rgb(size, layer_color(b, "diffuse", QColor(128, 128, 128)), QImage::Format_RGBA8888);
    m.metallic = flat_grey(size, layer_number(b, "metallic", 0.0));
    m.roughness = flat_grey(size, layer_number(b, "roughness", 0.2));
    m.reflection = flat_grey(size, layer_number(b, "reflection", 0.5));
    m.coating = flat_grey(size, layer_number(b, "coating", 0.0));
    m.emission = flat_rgb(size, layer_color(b, "emission", QColor(0, 0, 0)), QImage::Format_RGB888);

    // The albedo stays opaque, so "over" with the mask as the artwork's alpha is the
    // blend through the mask; the artwork's own alpha never counts.
    const QImage artwork = with_alpha(artwork_of(base, base_texture_path, size), uchar(255));

    for (auto it = model.layers_order().crbegin(); it != model.layers_order().crend(); ++it) {
        if (*it == kBaseLayerId)
            continue;
        const Json *e = model.entry(*it);
        if (!e || !layer_enabled(*e))
            continue;
        const QImage file = read_existing(layer_mask_path(*e));
        if (file.isNull())
            continue;
        const QImage mask = layer_mask_at(file, size, layer_number(*e, "opacity", 1.0));

        m.albedo = composite_through_mask(artwork, m.albedo, mask);
        m.metallic = composite_through_mask(flat_grey(size, layer_number(*e, "metallic", 0.0)), m.metallic,
                                            mask);
        m.roughness = composite_through_mask(flat_grey(size, layer_number(*e, "roughness", 0.2)), m.roughness,
                                             mask);
        m.reflection = composite_through_mask(flat_grey(size, layer_number(*e, "reflection", 0.5)),
                                              m.reflection, mask);
        m.coating = composite_through_mask(flat_grey(size, layer_number(*e, "coating", 0.0)), m.coating, mask);
        m.emission = composite_through_mask(flat_rgb(size, layer_color(*e, "emission", QColor(0, 0, 0)),
                                                     QImage::Format_RGB888),
                                            m.emission, mask);
    }

    if (flip_x) {
        for (QImage *img : {&m.albedo, &m.metallic, &m.roughness, &m.reflection, &m.coating, &m.emission})
            *img = flip_horizontal(*img);
    }
    return m;
}

PreviewMapPaths write_preview_maps(const PreviewMaps &maps, const QString &dir, int size)
{
    const QString suffix = QLatin1Char('_') + QString::number(size) + QStringLiteral(".png");
    auto path = [&](const char *name) { return dir + QLatin1Char('/') + QLatin1String(name) + suffix; };
    PreviewMapPaths p{path("albedo"),     path("metallic"), path("roughness"),
                      path("reflection"), path("coating"),  path("emission")};
    write_png_file(maps.albedo, p.albedo);
    write_png_file(maps.metallic, p.metallic);
    write_png_file(maps.roughness, p.roughness);
    write_png_file(maps.reflection, p.reflection);
    write_png_file(maps.coating, p.coating);
    write_png_file(maps.emission, p.emission);
    return p;
}

} // namespace zentile
