#pragma once
// Baking a planar, cylindrical or spherical projection into the texture
// coordinates of a model's selected faces, as the staging viewport shows it.

#include "core/util/json_writer.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace zentile {

// The projection settings with their defaults for missing keys.
struct ProjectionSettings
{
    QString type = QStringLiteral("Planar");
    QString axis = QStringLiteral("+Z");
    double scale_u = 1.0;
    double scale_v = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    double rotation = 0.0; // degrees, planar only

    // Reads a projection record; throws zentile::Error when a value has the wrong type.
    [[nodiscard]] static ProjectionSettings from_record(const Json &params);
};

// (u, v) of point p under the projection, bounded by the least and greatest
// coordinates of the label points; (0, 0) for an unknown type.
[[nodiscard]] std::array<double, 2> project_point(const std::array<double, 3> &p, const ProjectionSettings &s,
                                                  const std::array<double, 3> &least,
                                                  const std::array<double, 3> &greatest);

// Writes out_obj: in_obj with only the faces of selected_groups (empty or no value:
// every group), each corner of them given a new projected "vt" written just before
// its face. False, writing nothing, when in_obj does not exist or holds no point.
// Throws zentile::Error when out_obj is in_obj, a corner's vertex number is not an
// integer or lies outside the points, a point is malformed, or writing fails; a
// failed write leaves no file behind. Any thread.
bool _patch_obj_uvs(const QString &in_obj, const QString &out_obj, const Json &proj_params,
                    const std::optional<QStringList> &selected_groups = std::nullopt);

} // namespace zentile
