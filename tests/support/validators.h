#pragma once
// The real readers of the files the program writes, run from tests: tinyusdz and
// MaterialX under Node (tests/validators), Blender's OBJ importer and xmllint.
// Each check_* helper gives an empty reason when its program can run here; the
// run_* helpers then run it on a batch of files (one process for all of them).

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentile::test {

struct UsdMeshCounts
{
    QString name;
    QString path; // "/World/Model/Mesh"
    int points = 0;
    int faces = 0;
    int face_vertex_indices = 0;
    int st = 0;
    int st_indices = 0;
    QString st_interpolation; // empty when the mesh has no st
};

struct UsdCheck
{
    QString file;
    bool layer_ok = false; // tinyusdz parsed the layer
    QString error;
    std::vector<UsdMeshCounts> meshes;
    bool render_ok = false; // tinyusdz's render-scene conversion accepted it
    QString render_error;
    int render_meshes = 0;
};

struct MtlxCheck
{
    QString file;
    bool read_ok = false;
    bool valid = false; // Document::validate(), standard library imported
    QString error;
    QStringList nodes;
    QStringList invalid_names;   // names that isValidName() rejects
    QStringList without_nodedef; // nodes that match no standard node definition
    QString material_shader;     // the shader the surface material takes
};

struct BlenderObjCounts
{
    QString file;
    bool imported = false;
    int objects = 0;
    int vertices = 0;
    int faces = 0;
    int uv_loops = 0;  // corners carrying a UV (first UV layer)
    int uv_unique = 0; // distinct UV values, 6 decimals
};

struct BlenderImagePixels
{
    QString file;
    bool loaded = false;
    int width = 0;
    int height = 0;
    int channels = 0;
    // MD5 (hex) of the pixels as bytes, RGBA per pixel, bottom row first (Blender's
    // order): round(value * 255) of each float Blender gives.
    QString rgba_md5;
};

struct XmllintResult
{
    bool well_formed = false;
    QString message;
};

// Why a reader cannot run here; empty when it can.
[[nodiscard]] QString node_validators_missing();
[[nodiscard]] QString blender_missing();
[[nodiscard]] QString xmllint_missing();

// One result per file, in order. A wrapper that does not run or prints something
// unreadable adds a test failure and gives an empty list.
[[nodiscard]] std::vector<UsdCheck> run_usdcheck(const QStringList &files);
[[nodiscard]] std::vector<MtlxCheck> run_mtlxcheck(const QStringList &files);
[[nodiscard]] std::vector<BlenderObjCounts> run_blender_obj_import(const QStringList &files);
[[nodiscard]] std::vector<BlenderImagePixels> run_blender_image_pixels(const QStringList &files);
[[nodiscard]] XmllintResult run_xmllint(const QString &file);

} // namespace zentile::test

// Skips the test, saying why, when the reader is absent on this machine.
#define ZT_REQUIRE_READER(reason_call)                \
    do {                                              \
        const QString zt_reason_ = (reason_call);     \
        if (!zt_reason_.isEmpty())                    \
            GTEST_SKIP() << zt_reason_.toStdString(); \
    } while (0)
