#pragma once
// What the shader studio asks of its lit 3D view, and the mesh it hands over. The
// studio's PBR viewer implements StudioView (make_studio_view); tests give the
// studio a view of their own. GUI thread.

#include "core/util/records.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zentile {

class UsdStage;

// The staging viewport's mesh state that the studio copies (the viewport's own
// member names), and the mesh members the studio assigns to its view.
struct ViewerMesh
{
    struct Bounds
    {
        std::array<double, 3> min{0, 0, 0};
        std::array<double, 3> max{0, 0, 0};
    };

    std::vector<std::array<double, 3>> mesh_points;
    std::vector<int> mesh_counts;
    std::vector<int> mesh_indices;
    std::vector<std::array<double, 2>> mesh_uvs;
    std::optional<std::vector<int>> mesh_uv_indices;
    std::optional<Bounds> mesh_bounds;
    std::vector<std::array<double, 2>> original_uvs;
    std::optional<std::vector<int>> original_uv_indices;
    // box-unwrap UVs of the staging viewport (empty when none); read by the studio
    std::vector<std::array<double, 2>> _unwrap_uvs;
    std::optional<std::vector<int>> _unwrap_uv_indices;
    std::optional<std::array<double, 3>> model_center;
    Json last_projection_params = Json::object();
    std::shared_ptr<UsdStage> usd_stage;
};

class StudioView
{
public:
    virtual ~StudioView() = default;

    // The widget to place in the studio's layout.
    [[nodiscard]] virtual QWidget *widget() = 0;

    virtual void set_uv_source_mode(const QString &mode) = 0;
    // Replaces the view's mesh members by the given copy (the staging-only box-unwrap
    // members are not part of the view).
    virtual void set_mesh(const ViewerMesh &mesh) = 0;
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

class ViewportModel;
// The staging viewport's mesh state as the studio copies it.
[[nodiscard]] ViewerMesh viewer_mesh_from(const ViewportModel &staging);

} // namespace zentile
