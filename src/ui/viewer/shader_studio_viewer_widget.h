#pragma once
// The lit 3D view of the shader studio: the product mesh with six material maps,
// lit only by an environment image, with filmic tone mapping, a ground grid and a
// small axes gizmo. GLSL 1.20 programs on the toolkit's default context.

#include "core/geometry/uv_projection.h"
#include "core/geometry/viewport_camera.h"
#include "core/usd/usd_stage.h"
#include "core/util/records.h"
#include "ui/viewer/viewer_geometry.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointF>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentile {

// Reads a map file into the pixels its texture takes (flipped, grey or RGBA) ahead
// of its upload, on any thread: the viewer's next upload of that unchanged file
// uses them instead of reading it on the GUI thread.
void prepare_texture_image(const QString &path, bool single_channel);

// The camera (rotation_x, rotation_y, zoom, model_center) is the viewports' orbit
// camera with its drags and wheel; it starts at 20 and -30 degrees, zoom -5.
class ShaderStudioViewerWidget : public QOpenGLWidget, public OrbitCamera, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    explicit ShaderStudioViewerWidget(QWidget *parent = nullptr);
    ~ShaderStudioViewerWidget() override;

    // The albedo (colour) map. A file that is missing or unreadable, or a call before
    // the widget has a context or was first shown, keeps the previous map. GUI
    // thread, like every call.
    // The maps upload one per turn of the event loop (the view repaints once all are
    // in), or all at once at the next paint.
    void update_texture(const QString &path);
    // Single-channel maps (grey by ITU-R 601-2), same rules.
    void set_metallic_texture(const QString &path);
    void set_roughness_texture(const QString &path);
    // Reflection and coating (single channel) and emission (colour); each map whose
    // file loads is replaced, the others stay. One repaint in any case.
    void set_advanced_textures(const QString &refl_path, const QString &coat_path, const QString &em_path);
    // Uploads every map still waiting for its turn now.
    void upload_pending_maps();
    [[nodiscard]] int maps_waiting() const
    {
        return static_cast<int>(std::count_if(_pending_maps.begin(), _pending_maps.end(),
                                              [](const QString &p) { return !p.isEmpty(); }));
    }

    // Loads an environment (.hdr, .exr, or any image the image library reads) at 16-bit
    // float precision. (false, the reader's or OpenGL's message) on failure, and the
    // previous environment stays; (true, no value) on success.
    std::pair<bool, std::optional<QString>> load_hdri(const QString &path);
    // Intensity as a factor (0..3 from the studio) and rotation in turns (0..1).
    void set_hdri_params(double intensity, double rotation_norm);
    // Factor on both reflections (specular and clear coat).
    void set_reflect_intensity(double value);
    void set_smooth_normals(bool smooth);
    // Rebuilds the mesh buffer from mesh(); call after set_mesh.
    void on_mesh_updated();
    // Centres on mesh_bounds at a distance from its largest extent; nothing without bounds.
    void frame_scene();

    [[nodiscard]] bool programs_built() const { return _programs_built; }
    [[nodiscard]] bool has_hdri() const { return _has_hdri; }
    [[nodiscard]] int mesh_vertex_count() const { return _mesh_vertex_count; }
    [[nodiscard]] double hdri_intensity() const { return _hdri_intensity; }
    [[nodiscard]] double hdri_rotation() const { return _hdri_rotation; }
    [[nodiscard]] double reflect_intensity() const { return _reflect_intensity; }
    [[nodiscard]] bool smooth_normals() const { return _smooth_normals; }

    // Mesh, as the staging viewport holds it (empty UV index list: none).
    [[nodiscard]] const MeshArrays &mesh() const { return _mesh; }
    void set_mesh(MeshArrays mesh) { _mesh = std::move(mesh); }
    // The box of the used points, as the staging viewport's.
    [[nodiscard]] const std::optional<MeshBounds> &mesh_bounds() const { return _mesh_bounds; }
    void set_mesh_bounds(const std::optional<MeshBounds> &bounds) { _mesh_bounds = bounds; }

    // Held for the studio; the viewer does not use them.
    [[nodiscard]] const UsdStagePtr &usd_stage() const { return _usd_stage; }
    void set_usd_stage(UsdStagePtr stage) { _usd_stage = std::move(stage); }
    [[nodiscard]] const std::vector<Uv2f> &original_uvs() const { return _original_uvs; }
    [[nodiscard]] const std::vector<std::int32_t> &original_uv_indices() const { return _original_uv_indices; }
    void set_original_uvs(std::vector<Uv2f> uvs, std::vector<std::int32_t> indices)
    {
        _original_uvs = std::move(uvs);
        _original_uv_indices = std::move(indices);
    }
    [[nodiscard]] const Record &last_projection_params() const { return _last_projection_params; }
    void set_last_projection_params(Record params) { _last_projection_params = std::move(params); }
    [[nodiscard]] const std::string &uv_source_mode() const { return _uv_source_mode; }
    void set_uv_source_mode(std::string mode) { _uv_source_mode = std::move(mode); }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    enum Map { Albedo, Metallic, Roughness, Reflection, Coating, Emission, Environment, MapCount };

    void _initialize();
    void _paint();
    // A linked program, or 0 after printing the failing stage's log.
    GLuint _compile(const char *vertex_source, const char *fragment_source);
    // Throws zentile::Error; keeps the previous buffer then.
    void _rebuild_mesh_vbo();
    void _build_grid();
    void _draw_axes(const Mat4f &mvp);
    // A mipmapped texture from an image file, or 0 (the previous map then stays).
    GLuint _load_image_tex(const QString &path, bool single_channel);
    // Replaces one map by a new texture when it was made; true when it was.
    bool _replace_map(Map map, GLuint texture);
    // The map's file waits for its upload; the first queued map posts the uploads.
    void _queue_map(Map map, const QString &path);
    // Uploads the first waiting map; false when none waits.
    bool _upload_one_pending();
    void _upload_next_map();
    class CurrentContext;
    void _delete_texture(GLuint &texture);
    void _delete_gl_objects();

    bool _gl_ready = false; // OpenGL functions resolved
    bool _shown = false;    // shown once (a context may be made ahead, hidden)
    bool _has_buffers = false;
    bool _programs_built = false;
    GLuint _pbr_program = 0;
    GLuint _flat_program = 0;
    GLint _loc_pos = -1;
    GLint _loc_nrm = -1;
    GLint _loc_uv = -1;
    GLint _flat_loc_pos = -1;
    GLuint _mesh_vbo = 0;
    int _mesh_vertex_count = 0;
    GLuint _grid_vbo = 0;
    int _grid_vertex_count = 0;
    std::array<GLuint, MapCount> _textures{};
    std::array<QString, MapCount> _pending_maps; // files waiting for their upload
    bool _upload_posted = false;

    bool _smooth_normals = false;
    double _hdri_intensity = 1.0;
    double _hdri_rotation = 0.0;
    double _reflect_intensity = 1.0;
    bool _has_hdri = false;

    std::optional<QPointF> _last_pos;

    MeshArrays _mesh;
    std::optional<MeshBounds> _mesh_bounds;
    UsdStagePtr _usd_stage;
    std::vector<Uv2f> _original_uvs;
    std::vector<std::int32_t> _original_uv_indices;
    Record _last_projection_params = Record::object();
    std::string _uv_source_mode = "Original";
};

} // namespace zentile
