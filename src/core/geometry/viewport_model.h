#pragma once
// The model state of the staging viewport without any drawing: the stage of the
// loaded model (an OBJ read into an in-memory stage, or a USD file), its flat mesh
// arrays and bounds, the UV stores, the projection record and the orbit camera.
// The viewport widget draws it; the shader studio copies its mesh state.
// GUI thread (one thread at a time).

#include "core/geometry/box_unwrap_remapper.h"
#include "core/geometry/mesh.h"
#include "core/geometry/uv_projection.h"
#include "core/geometry/viewport_camera.h"
#include "core/usd/usd_stage.h"
#include "core/util/records.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace zentile {

// Reads an OBJ file into a new in-memory stage with one Mesh prim "/Mesh": every
// point, the faces of the selected groups (matched by normalised name; empty keeps
// all) and, when every kept corner has a UV number, the face-varying indexed "st".
// Throws zentile::Error for an unreadable file or a bad number. Any thread.
[[nodiscard]] UsdStagePtr read_obj_as_stage(const QString &file_path,
                                            const std::vector<std::string> &selected_groups);

// The stage of a box-unwrapped model handed over in memory, equal to reading its
// written file: the faces of the selected groups, whose group lines are read from
// source_path (the unwrap's input, which has the same group and face lines). Throws
// zentile::Error when the model does not fit source_path or holds a number a reader
// refuses. Any thread.
[[nodiscard]] UsdStagePtr unwrap_mesh_as_stage(UnwrapMesh &&mesh, const QString &source_path,
                                               const std::vector<std::string> &selected_groups);

// The label texture as uploaded: flipped top to bottom, RGBA 8-bit, and every pixel
// whose red, green and blue are all below 5 made opaque dark grey (80, 80, 80).
[[nodiscard]] QImage label_texture_pixels(const QImage &image);

class ViewportModel : public OrbitCamera
{
public:
    ViewportModel();
    ViewportModel(const ViewportModel &) = delete;
    ViewportModel &operator=(const ViewportModel &) = delete;
    virtual ~ViewportModel();

    // Loads a model (see the .cpp for the steps). Failures are printed ("Error loading
    // Model: <e>", ...), never thrown; a model whose indices are out of range leaves
    // empty arrays and no stage, so nothing is drawn.
    void load_usd(const QString &file_path, const std::vector<std::string> &selected_groups = {},
                  const std::vector<RoiItem> &multi_roi_rects = {}, int front_face_offset = 0);
    // Reads an OBJ into usd_stage; on failure prints "Error parsing OBJ: <e>" and
    // leaves no stage.
    void import_obj_as_usd(const QString &file_path, const std::vector<std::string> &selected_groups = {});
    // Refills the mesh arrays and bounds from the stage (Mesh prims named in the
    // selection, or "Mesh"; empty: all). Throws zentile::Error without a stage and for
    // indices outside their lists (the arrays are then left empty).
    void extract_mesh_data(const std::vector<std::string> &selected_groups = {});
    // The placeholder model: a cube of 2 units with its own UVs and no stage.
    void create_default_cube();
    // Centres the camera on the model (rotation kept) and requests a repaint.
    void frame_scene();

    // "Original" restores the model's own UVs; "Custom" projects again.
    void set_uv_source(const std::string &mode);
    // Applies a projection parameters record: restores the stored UVs ("Original"
    // mode or type "Unwrap_uv") or writes projected UVs into the stage and extracts
    // again. Without a stage or bounds a projection only stores the record.
    void apply_projection(const Record &params);
    // Apply the reset record / the fitted record and report it (projection_reported).
    void reset_projection();
    void fit_to_mesh();
    // One drag step of the active handle; reports the new record.
    void drag_active_handle(double dx, double dy);
    // The handle under (x, y) logical pixels by the matrices of the last paint, or none.
    [[nodiscard]] std::optional<int> get_handle_at_pos(double x, double y, double device_pixel_ratio) const;
    // Rebuilds gizmo_corners from the record and bounds; the geometry to draw, if any.
    std::optional<GizmoGeometry> update_gizmo();

    // Mesh state; the shader studio copies it. Empty index lists mean "not indexed".
    [[nodiscard]] MeshView mesh_view() const { return mesh.view(); }
    UsdStagePtr usd_stage;
    // The drawn mesh: the stage's points, faces and current UVs.
    MeshArrays mesh;
    std::vector<Uv2f> original_uvs;
    std::vector<std::int32_t> original_uv_indices;
    // Box-unwrap UVs of the last OBJ load with multi-ROIs (read by the shader studio).
    std::vector<Uv2f> _unwrap_uvs;
    std::vector<std::int32_t> _unwrap_uv_indices;
    std::optional<MeshBounds> mesh_bounds;
    std::vector<std::string> current_selected_groups;
    bool _is_imported_obj = false;
    // What the last load has to tell the user: "Error loading Model: <reason>" when it
    // failed or when parts of the model's composition could not be followed (each
    // reason, "; " between them); empty after a load that went through whole.
    QString load_status;

    // Projection state.
    std::string uv_source_mode = "Custom";
    Record last_projection_params = Record::object();
    std::vector<std::array<double, 3>> gizmo_corners;
    std::optional<int> active_handle;

    // Set by the drawing: the last uploaded texture's size and the matrices and
    // viewport (device pixels) of the last paint.
    std::optional<std::array<int, 2>> texture_img_size;
    std::optional<Mat4> modelview;
    std::optional<Mat4> projection;
    std::optional<std::array<int, 4>> viewport;

protected:
    virtual void request_repaint() {}
    // Called with the record after a gizmo drag step, a reset and a fit.
    virtual void projection_reported(const Record &) {}
    // Called at the end of every load with load_status.
    virtual void load_reported(const QString &) {}

private:
    void restore_uvs(bool unwrap);
    void project_uvs(const ProjectionSettings &p);
    [[nodiscard]] bool prim_selected(const UsdPrim &prim, const std::vector<std::string> &selection) const;
};

} // namespace zentile
