#pragma once
// The studio's six preview maps composed from the layer model: albedo (RGBA),
// metallic, roughness, reflection, coating (grey) and emission (RGB), S x S. No
// widgets; any thread (the studio calls it on the GUI thread).

#include <QImage>
#include <QString>

namespace zentile {

class StudioLayerModel;

inline constexpr int kPreviewMapSize = 1024;

struct PreviewMaps
{
    QImage albedo;
    QImage metallic;
    QImage roughness;
    QImage reflection;
    QImage coating;
    QImage emission;
};

struct PreviewMapPaths
{
    QString albedo;
    QString metallic;
    QString roughness;
    QString reflection;
    QString coating;
    QString emission;
};

// Composes the maps: the base entry's values fill them; the artwork (the base
// entry's mask_path file, else base_texture_path, else transparent white) shows
// through each enabled mask layer whose mask file exists, stacked from the bottom
// row up, the mask scaled by the layer's opacity; the grey maps and emission blend
// to the layer's flat values through that mask. flip_x mirrors all six.
// Unreadable files count as missing.
[[nodiscard]] PreviewMaps compose_preview_maps(const StudioLayerModel &model, const QString &base_texture_path,
                                               int size = kPreviewMapSize, bool flip_x = false);

// Writes the maps as <dir>/<map>_<size>.png. Throws zentile::Error naming the file.
PreviewMapPaths write_preview_maps(const PreviewMaps &maps, const QString &dir, int size = kPreviewMapSize);

} // namespace zentile
