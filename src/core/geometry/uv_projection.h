#pragma once
// Texture projection of the staging viewport: planar, cylindrical and spherical UVs
// from the model's bounds, the gizmo that shows where the texture lies, its handle
// drags, the reset record and the fit to the mesh. Pure functions, any thread.

#include "core/geometry/uv_bake.h"
#include "core/util/records.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zentile {

// The box of the points that faces use.
struct MeshBounds
{
    std::array<double, 3> min{};
    std::array<double, 3> max{};

    // max - min per axis, an extent of 0 counted as 1.0.
    [[nodiscard]] std::array<double, 3> dims() const;
};

// The projection kinds, by what the type contains (planar first).
[[nodiscard]] bool is_planar(const ProjectionSettings &p);
[[nodiscard]] bool is_cylindrical(const ProjectionSettings &p);
[[nodiscard]] bool is_spherical(const ProjectionSettings &p);

// A text member of a record, or fallback when missing or not a string.
[[nodiscard]] std::string param_text(const Record &params, const char *key, const std::string &fallback);
// A number member of a record, or fallback when missing or not a number.
[[nodiscard]] double param_real(const Record &params, const char *key, double fallback);

// Axis indices (0 = X, 1 = Y, 2 = Z) chosen by the letter of axis (X, then Y, then Z).
struct PlanarFrame
{
    int u;
    int v;
};
struct RoundFrame
{
    int a;
    int a1;
    int a2;
};
struct GizmoFrame
{
    int u;
    int v;
    int depth;
};
[[nodiscard]] PlanarFrame planar_frame(const QString &axis);
[[nodiscard]] RoundFrame round_frame(const QString &axis);
[[nodiscard]] GizmoFrame gizmo_frame(const QString &axis, bool planar);

// One line of the gizmo outline, in model coordinates.
struct GizmoSegment
{
    std::array<double, 3> a;
    std::array<double, 3> b;
};

struct GizmoGeometry
{
    std::array<float, 3> colour{1.0f, 1.0f, 0.0f};
    std::vector<GizmoSegment> lines;
    // Front corners 0-3, back corners 4-7, their mean 8.
    std::vector<std::array<double, 3>> corners;
};

// The gizmo of a record over the bounds; no value when the record is empty.
// Throws zentile::Error when a value of the record has the wrong type.
[[nodiscard]] std::optional<GizmoGeometry> gizmo_geometry(const Record &params, const MeshBounds &b);

// The record of a gizmo drag step of handle 0-8 by (dx, dy) logical pixels, y down:
// corners scale both axes, the centre moves the offsets.
[[nodiscard]] Record dragged_projection(const Record &params, int handle, double dx, double dy);

// The record Planar, +Z, scales 1, then offsets 0 and rotation 0 when asked (the
// load default has no rotation, the default cube no offsets).
[[nodiscard]] Record planar_default_record(bool with_offsets, bool with_rotation);
// The reset record: Planar, +Z, scales 1, offsets 0, rotation 0.
[[nodiscard]] Record reset_projection_record();

// The fitted copy of params: scale_u from the bounds and the texture's aspect
// (width, height; none: 1 x 1), scale_v 1, offsets and rotation 0.
[[nodiscard]] Record fitted_projection(const Record &params, const MeshBounds &b,
                                       const std::optional<std::array<int, 2>> &texture_size);

// The handle whose window position lies nearest to the pointer, strictly within
// 40 device pixels; the lower index wins a tie. Entries without value are skipped.
[[nodiscard]] std::optional<int> nearest_handle(
    const std::vector<std::optional<std::array<double, 2>>> &window_points, double px, double py);

} // namespace zentile
