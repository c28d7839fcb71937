#pragma once
// What the shader studio asks of its lit 3D view. The studio's PBR viewer
// implements StudioView (make_studio_view); tests give the studio a view of their
// own. GUI thread.

#include "core/geometry/mesh.h"

#include <QString>
#include <QWidget>

#include <utility>

namespace zentile {

class ViewportModel;

class StudioView
{
public:
    virtual ~StudioView() = default;

    // The widget to place in the studio's layout.
    [[nodiscard]] virtual QWidget *widget() = 0;

    virtual void set_uv_source_mode(const QString &mode) = 0;
    // Replaces the view's mesh by the given one and its other mesh members by the
    // staging viewport's (original UVs, bounds, centre, projection record, and the
    // stage when it has one).
    virtual void set_mesh(const MeshArrays &mesh, const ViewportModel &staging) = 0;
    virtual void on_mesh_updated() = 0;
    virtual void frame_scene() = 0;
    virtual void request_repaint() = 0;

    // The preview maps, as files.
    virtual void update_texture(const QString &albedo_path) = 0;
    virtual void set_metallic_texture(const QString &path) = 0;
    virtual void set_roughness_texture(const QString &path) = 0;
    virtual void set_advanced_textures(const QString &reflection_path, const QString &coating_path,
                                       const QString &emission_path) = 0;

    // Loads an environment; (false, error text) when it failed (the old one stays).
    virtual std::pair<bool, QString> load_hdri(const QString &path) = 0;
    // intensity as a factor, rotation in turns (0..1).
    virtual void set_hdri_params(double intensity, double rotation) = 0;
    virtual void set_smooth_normals(bool smooth) = 0;
};

// The studio's view, a child of parent: the lit PBR viewer.
[[nodiscard]] StudioView *make_studio_view(QWidget *parent);

} // namespace zentile
