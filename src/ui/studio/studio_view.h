#pragma once
// What the shader studio asks of its lit 3D view, and the mesh it hands over. The
// studio's PBR viewer implements StudioView; make_studio_view() chooses the
// implementation (the one place to switch it). GUI thread.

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

// A view that draws nothing and records what it was given: the studio's view until
// the lit viewer is switched in, and the tests' view.
class PlaceholderStudioView : public QWidget, public StudioView
{
public:
    explicit PlaceholderStudioView(QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void set_uv_source_mode(const QString &mode) override { uv_source_mode = mode; }
    void set_mesh(const ViewerMesh &m) override { mesh = m; }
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
    ViewerMesh mesh;
    QStringList calls;            // every call in order, "name" or "name:argument"
    QString albedo, metallic, roughness, reflection, coating, emission;
    QString hdri_path;
    std::pair<bool, QString> hdri_answer{true, QString()};  // what load_hdri returns
    double intensity = 1.0;
    double rotation = 0.0;
    bool smooth_normals = false;
};

// The studio's view, a child of parent: the lit PBR viewer when it is built into the
// program (ZENTILE_STUDIO_HAS_LIT_VIEWER, set by the build), else the placeholder.
[[nodiscard]] StudioView *make_studio_view(QWidget *parent);

#ifdef ZENTILE_STUDIO_HAS_VIEWPORT_MODEL
class ViewportModel;
// The staging viewport's mesh state as the studio copies it.
[[nodiscard]] ViewerMesh viewer_mesh_from(const ViewportModel &staging);
#endif

} // namespace zentile
