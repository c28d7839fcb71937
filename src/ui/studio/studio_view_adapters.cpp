// The seam between the studio and the 3D widgets beside it: the lit viewer as the
// studio's view, and the staging viewport's mesh as the studio copies it.

#include "ui/studio/studio_view.h"

#include "core/geometry/viewport_model.h"
#include "core/util/text.h"
#include "ui/viewer/shader_studio_viewer_widget.h"

#include <cstdint>

namespace zentile {

namespace {

template <class To, std::size_t N, class From>
std::vector<std::array<To, N>> converted(const std::vector<std::array<From, N>> &in)
{
    std::vector<std::array<To, N>> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        for (std::size_t k = 0; k < N; ++k)
            out[i][k] = static_cast<To>(in[i][k]);
    return out;
}

std::vector<std::int32_t> indices_of(const std::vector<int> &in)
{
    return std::vector<std::int32_t>(in.begin(), in.end());
}

std::vector<std::int32_t> indices_of(const std::optional<std::vector<int>> &in)
{
    return in ? indices_of(*in) : std::vector<std::int32_t>();
}

std::optional<std::vector<int>> optional_indices(const std::vector<std::int32_t> &in)
{
    if (in.empty())
        return std::nullopt;
    return std::vector<int>(in.begin(), in.end());
}

// The lit viewer behind the studio's view interface.
class LitStudioView : public ShaderStudioViewerWidget, public StudioView
{
public:
    explicit LitStudioView(QWidget *parent) : ShaderStudioViewerWidget(parent) {}

    QWidget *widget() override { return this; }
    void set_uv_source_mode(const QString &mode) override { uv_source_mode = u8(mode); }
    void set_mesh(const ViewerMesh &m) override
    {
        mesh_points = converted<float>(m.mesh_points);
        mesh_counts = indices_of(m.mesh_counts);
        mesh_indices = indices_of(m.mesh_indices);
        mesh_uvs = converted<float>(m.mesh_uvs);
        mesh_uv_indices = indices_of(m.mesh_uv_indices);
        original_uvs = converted<float>(m.original_uvs);
        original_uv_indices = indices_of(m.original_uv_indices);
        if (m.mesh_bounds)
            mesh_bounds = MeshBounds{m.mesh_bounds->min, m.mesh_bounds->max};
        else
            mesh_bounds.reset();
        model_center = m.model_center.value_or(std::array<double, 3>{0.0, 0.0, 0.0});
        last_projection_params = m.last_projection_params;
        if (m.usd_stage)
            usd_stage = m.usd_stage;
    }
    void on_mesh_updated() override { ShaderStudioViewerWidget::on_mesh_updated(); }
    void frame_scene() override { ShaderStudioViewerWidget::frame_scene(); }
    void request_repaint() override { update(); }
    void update_texture(const QString &path) override { ShaderStudioViewerWidget::update_texture(path); }
    void set_metallic_texture(const QString &path) override
    {
        ShaderStudioViewerWidget::set_metallic_texture(path);
    }
    void set_roughness_texture(const QString &path) override
    {
        ShaderStudioViewerWidget::set_roughness_texture(path);
    }
    void set_advanced_textures(const QString &refl, const QString &coat, const QString &em) override
    {
        ShaderStudioViewerWidget::set_advanced_textures(refl, coat, em);
    }
    std::pair<bool, QString> load_hdri(const QString &path) override
    {
        const auto [ok, error] = ShaderStudioViewerWidget::load_hdri(path);
        return {ok, error.value_or(QString())};
    }
    void set_hdri_params(double intensity, double rotation) override
    {
        ShaderStudioViewerWidget::set_hdri_params(intensity, rotation);
    }
    void set_smooth_normals(bool smooth) override { ShaderStudioViewerWidget::set_smooth_normals(smooth); }
};

} // namespace

StudioView *make_studio_view(QWidget *parent)
{
    return new LitStudioView(parent);
}

ViewerMesh viewer_mesh_from(const ViewportModel &staging)
{
    ViewerMesh m;
    m.mesh_points = converted<double>(staging.mesh_points);
    m.mesh_counts.assign(staging.mesh_counts.begin(), staging.mesh_counts.end());
    m.mesh_indices.assign(staging.mesh_indices.begin(), staging.mesh_indices.end());
    m.mesh_uvs = converted<double>(staging.mesh_uvs);
    m.mesh_uv_indices = optional_indices(staging.mesh_uv_indices);
    if (staging.mesh_bounds)
        m.mesh_bounds = ViewerMesh::Bounds{staging.mesh_bounds->min, staging.mesh_bounds->max};
    m.original_uvs = converted<double>(staging.original_uvs);
    m.original_uv_indices = optional_indices(staging.original_uv_indices);
    m._unwrap_uvs = converted<double>(staging._unwrap_uvs);
    m._unwrap_uv_indices = optional_indices(staging._unwrap_uv_indices);
    m.model_center = staging.model_center;
    m.last_projection_params = staging.last_projection_params;
    m.usd_stage = staging.usd_stage;
    return m;
}

} // namespace zentile
