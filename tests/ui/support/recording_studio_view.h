#pragma once
// The studio tests' view: records every call the shader studio makes of its view.

#include "ui/studio/studio_view.h"

#include <QStringList>

namespace zentile {

// A studio view that draws nothing and records what it was given.
class RecordingStudioView : public QWidget, public StudioView
{
public:
    explicit RecordingStudioView(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void set_uv_source_mode(const QString &mode) override { uv_source_mode = mode; }
    void set_mesh(const MeshArrays &m, const ViewportModel &from) override
    {
        mesh = m;
        staging = &from;
    }
    void on_mesh_updated() override { calls << QStringLiteral("on_mesh_updated"); }
    void frame_scene() override { calls << QStringLiteral("frame_scene"); }
    void request_repaint() override { calls << QStringLiteral("repaint"); }
    void update_texture(const QString &path) override;
    void set_metallic_texture(const QString &path) override;
    void set_roughness_texture(const QString &path) override;
    void set_advanced_textures(const QString &reflection_path, const QString &coating_path,
                               const QString &emission_path) override;
    std::pair<bool, QString> load_hdri(const QString &path) override;
    void set_hdri_params(double intensity, double rotation) override;
    void set_smooth_normals(bool smooth) override;

    QString uv_source_mode = QStringLiteral("Original");
    MeshArrays mesh;
    const ViewportModel *staging = nullptr; // the viewport of the last set_mesh
    QStringList calls;                      // every call in order, "name" or "name:argument"
    QString albedo, metallic, roughness, reflection, coating, emission;
    QString hdri_path;
    std::pair<bool, QString> hdri_answer{true, QString()}; // what load_hdri returns
    double intensity = 1.0;
    double rotation = 0.0;
    bool smooth_normals = false;
};

} // namespace zentile
