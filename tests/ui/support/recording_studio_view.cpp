#include "ui/support/recording_studio_view.h"

#include "core/util/numbers.h"
#include "core/util/text.h"

namespace zentile {

RecordingStudioView::RecordingStudioView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(320, 240);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("background-color: #0D0D0D;"));
}

void RecordingStudioView::update_texture(const QString &path)
{
    albedo = path;
    calls << QStringLiteral("update_texture:") + path;
}

void RecordingStudioView::set_metallic_texture(const QString &path)
{
    metallic = path;
    calls << QStringLiteral("set_metallic_texture:") + path;
}

void RecordingStudioView::set_roughness_texture(const QString &path)
{
    roughness = path;
    calls << QStringLiteral("set_roughness_texture:") + path;
}

void RecordingStudioView::set_advanced_textures(const QString &reflection_path, const QString &coating_path,
                                                const QString &emission_path)
{
    reflection = reflection_path;
    coating = coating_path;
    emission = emission_path;
    calls << QStringLiteral("set_advanced_textures:") + reflection_path;
}

std::pair<bool, QString> RecordingStudioView::load_hdri(const QString &path)
{
    hdri_path = path;
    calls << QStringLiteral("load_hdri:") + path;
    return hdri_answer;
}

void RecordingStudioView::set_hdri_params(double intensity_, double rotation_)
{
    intensity = intensity_;
    rotation = rotation_;
    calls << QStringLiteral("set_hdri_params:") + qs(repr_double(intensity_)) + QLatin1Char(',') +
                 qs(repr_double(rotation_));
}

void RecordingStudioView::set_smooth_normals(bool smooth)
{
    smooth_normals = smooth;
    calls << QStringLiteral("set_smooth_normals:") +
                 (smooth ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace zentile
