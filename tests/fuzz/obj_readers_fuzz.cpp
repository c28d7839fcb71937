// libFuzzer target: the application's OBJ readers (export, viewport, thumbnail, the
// projection bake and the box unwrap's reader) on one file. Whatever a reader
// accepts must address only what it read, with finite coordinates.

#include "core/geometry/box_unwrap_obj.h"
#include "core/geometry/obj_reader.h"
#include "core/geometry/thumbnail_frame.h"
#include "core/geometry/uv_bake.h"
#include "core/geometry/viewport_model.h"
#include "core/usd/usd_geom_mesh.h"
#include "fuzz_files_common.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<QTemporaryDir> dir;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void check_export_mesh(const zentile::MeshData &m)
{
    std::size_t corners = 0;
    for (const int c : m.face_vertex_counts) {
        check(c >= 0);
        corners += std::size_t(c);
    }
    check(corners == m.face_vertex_indices.size());
    for (const int i : m.face_vertex_indices)
        check(i >= 0 && std::size_t(i) < m.points.size());
    if (m.uv_indices) {
        check(m.uv_indices->size() == m.face_vertex_indices.size());
        for (const int i : *m.uv_indices)
            check(i >= 0 && std::size_t(i) < m.uvs.size());
    }
    for (const auto &p : m.points)
        for (const double c : p)
            check(zentile::finite_as_float(c));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zentile::fuzz::quiet_log();
    dir = std::make_unique<QTemporaryDir>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString in = dir->filePath(QStringLiteral("in.obj"));
    const QString out = dir->filePath(QStringLiteral("out.obj"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    if (const auto mesh = zentile::_parse_full_obj_for_usd(in))
        check_export_mesh(*mesh);

    try {
        const zentile::UsdStagePtr stage = zentile::read_obj_as_stage(in, {"label", "Default"});
        const zentile::UsdGeomMesh mesh(*stage->get_prim_at_path("/Mesh"));
        const auto points = mesh.get_points();
        check(points.has_value() && points->size() % 3 == 0);
        for (const float c : *points)
            check(std::isfinite(c));
    } catch (const std::exception &) {
    }

    const zentile::MeshData thumb = zentile::read_thumbnail_obj(in, QStringList{QStringLiteral("Label")});
    for (const auto &v : thumb.points)
        for (const double c : v)
            check(zentile::finite_as_float(c));

    try {
        (void)zentile::_patch_obj_uvs(in, out, zentile::Json::object(), std::nullopt);
    } catch (const std::exception &) {
    }

    try {
        const zentile::UnwrapChunking chunking{64, 1};
        const zentile::UnwrapObj obj =
            zentile::read_unwrap_obj(std::string_view(reinterpret_cast<const char *>(data), size), chunking);
        for (const auto &v : obj.vertices)
            for (const double c : v)
                check(zentile::finite_as_float(c));
    } catch (const std::exception &) {
    }
    return 0;
}
