// The seam between the studio and the lit viewer: the viewer as the studio's view.

#include "ui/studio/studio_view.h"

#include "core/geometry/viewport_model.h"
#include "core/util/text.h"
#include "ui/viewer/shader_studio_viewer_widget.h"

namespace zentile {

namespace {

// The lit viewer behind the studio's view interface.
class LitStudioView : public ShaderStudioViewerWidget, public StudioView
{
public:
    explicit LitStudioView(QWidget *parent) : ShaderStudioViewerWidget(parent) {}

    QWidget *widget() override { return this; }
    void set_uv_source_mode(const QString &mode) override
    {
        ShaderStudioViewerWidget::set_uv_source_mode(u8(mode));
    }
    void set_mesh(const MeshArrays &m, const ViewportModel &staging) override
    {
        ShaderStudioViewerWidget::set_mesh(m);
        set_original_uvs(staging.original_uvs, staging.original_uv_indices);
        set_mesh_bounds(staging.mesh_bounds);
        model_center = staging.model_center;
        set_last_projection_params(staging.last_projection_params);
        if (staging.usd_stage)
            set_usd_stage(staging.usd_stage);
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

} // namespace zentile
