#include "validators.h"

#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zentile::test {

namespace {

QString validators_dir()
{
    return QStringLiteral(ZENTILE_VALIDATORS_DIR);
}

// Imports each OBJ given after "--" into an empty scene and prints its counts.
const char *blender_expr = R"PY(
import bpy, sys, json
files = sys.argv[sys.argv.index("--") + 1:]
for p in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    out = {"file": p, "imported": False}
    try:
        r = bpy.ops.wm.obj_import(filepath=p)
        ms = [o.data for o in bpy.context.scene.objects if o.type == "MESH"]
        uvs = set()
        uv_loops = 0
        for m in ms:
            if m.uv_layers:
                d = m.uv_layers[0].data
                uv_loops += len(d)
                uvs.update((round(e.uv[0], 6), round(e.uv[1], 6)) for e in d)
        out.update({"imported": "FINISHED" in r, "objects": len(ms),
                    "vertices": sum(len(m.vertices) for m in ms),
                    "faces": sum(len(m.polygons) for m in ms),
                    "uv_loops": uv_loops, "uv_unique": len(uvs)})
    except Exception as e:
        out["error"] = str(e)
    print("ZTCOUNTS " + json.dumps(out), flush=True)
)PY";

// Loads each image given after "--" and prints its size, channels and pixel digest.
const char *blender_image_expr = R"PY(
import bpy, sys, json, hashlib
files = sys.argv[sys.argv.index("--") + 1:]
for p in files:
    out = {"file": p, "loaded": False}
    try:
        im = bpy.data.images.load(p)
        w, h = im.size
        px = [0.0] * (w * h * 4)
        im.pixels.foreach_get(px)
        data = bytes(max(0, min(255, round(v * 255))) for v in px)
        out.update({"loaded": True, "width": w, "height": h, "channels": im.channels,
                    "md5": hashlib.md5(data).hexdigest()})
        bpy.data.images.remove(im)
    except Exception as e:
        out["error"] = str(e)
    print("ZTPIXELS " + json.dumps(out), flush=True)
)PY";

// The JSON objects a wrapper printed, one per line starting with prefix.
std::vector<QJsonObject> json_lines(const ProcessResult &r, const QString &prefix, qsizetype expected,
                                    const QString &what)
{
    std::vector<QJsonObject> out;
    if (!r.started) {
        ADD_FAILURE() << what.toStdString() << " did not start";
        return out;
    }
    for (const QString &line : r.out.split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix))
            continue;
        // A marker is cut off; a line that starts with "{" is the object itself.
        const QString body = prefix == QStringLiteral("{") ? line : line.mid(prefix.size());
        const auto doc = QJsonDocument::fromJson(body.toUtf8());
        if (doc.isObject() && !doc.object().contains(QStringLiteral("fatal")))
            out.push_back(doc.object());
    }
    if (static_cast<qsizetype>(out.size()) != expected) {
        ADD_FAILURE() << what.toStdString() << " printed " << out.size() << " results for " << expected
                      << " files\nstdout:\n"
                      << r.out.toStdString() << "\nstderr:\n"
                      << r.err.toStdString();
        out.clear();
    }
    return out;
}

QStringList absolute(const QStringList &files)
{
    QStringList out;
    for (const QString &f : files)
        out << QFileInfo(f).absoluteFilePath();
    return out;
}

QStringList string_list(const QJsonValue &v)
{
    QStringList out;
    for (const auto &e : v.toArray())
        out << e.toString();
    return out;
}

} // namespace

QString node_validators_missing()
{
    if (find_program(QStringLiteral("node")).isEmpty())
        return QStringLiteral("Node.js is not installed: the tinyusdz and MaterialX checks are skipped");
    if (!QFileInfo::exists(validators_dir() + QStringLiteral("/node_modules/tinyusdz/tinyusdz.wasm")) ||
        !QFileInfo::exists(validators_dir() +
                           QStringLiteral("/node_modules/@needle-tools/materialx/bin/JsMaterialXCore.js")))
        return QStringLiteral("validator packages absent (run `npm ci` in tests/validators): "
                              "the tinyusdz and MaterialX checks are skipped");
    return {};
}

QString blender_missing()
{
    if (find_program(QStringLiteral("blender")).isEmpty())
        return QStringLiteral("Blender is not installed: the OBJ import check is skipped");
    return {};
}

QString xmllint_missing()
{
    if (find_program(QStringLiteral("xmllint")).isEmpty())
        return QStringLiteral("xmllint is not installed: the XML well-formedness check is skipped");
    return {};
}

std::vector<UsdCheck> run_usdcheck(const QStringList &files)
{
    const auto r = run_process(find_program(QStringLiteral("node")),
                               QStringList{validators_dir() + QStringLiteral("/usdcheck.cjs")} +
                                   absolute(files));
    std::vector<UsdCheck> out;
    for (const QJsonObject &o :
         json_lines(r, QStringLiteral("{"), files.size(), QStringLiteral("usdcheck.cjs"))) {
        UsdCheck c;
        c.file = o.value(QStringLiteral("file")).toString();
        c.layer_ok = o.value(QStringLiteral("layer_ok")).toBool();
        c.error = o.value(QStringLiteral("error")).toString();
        c.render_ok = o.value(QStringLiteral("render_ok")).toBool();
        c.render_error = o.value(QStringLiteral("render_error")).toString();
        c.render_meshes = o.value(QStringLiteral("render_meshes")).toInt();
        for (const auto &mv : o.value(QStringLiteral("meshes")).toArray()) {
            const QJsonObject m = mv.toObject();
            UsdMeshCounts mc;
            mc.name = m.value(QStringLiteral("name")).toString();
            mc.path = m.value(QStringLiteral("path")).toString();
            mc.points = m.value(QStringLiteral("points")).toInt();
            mc.faces = m.value(QStringLiteral("faces")).toInt();
            mc.face_vertex_indices = m.value(QStringLiteral("face_vertex_indices")).toInt();
            mc.st = m.value(QStringLiteral("st")).toInt();
            mc.st_indices = m.value(QStringLiteral("st_indices")).toInt();
            mc.st_interpolation = m.value(QStringLiteral("st_interpolation")).toString();
            c.meshes.push_back(mc);
        }
        out.push_back(c);
    }
    return out;
}

std::vector<MtlxCheck> run_mtlxcheck(const QStringList &files)
{
    const auto r = run_process(find_program(QStringLiteral("node")),
                               QStringList{validators_dir() + QStringLiteral("/mtlxcheck.cjs")} +
                                   absolute(files));
    std::vector<MtlxCheck> out;
    for (const QJsonObject &o :
         json_lines(r, QStringLiteral("{"), files.size(), QStringLiteral("mtlxcheck.cjs"))) {
        MtlxCheck c;
        c.file = o.value(QStringLiteral("file")).toString();
        c.read_ok = o.value(QStringLiteral("read_ok")).toBool();
        c.valid = o.value(QStringLiteral("valid")).toBool();
        c.error = o.value(QStringLiteral("error")).toString();
        c.nodes = string_list(o.value(QStringLiteral("nodes")));
        c.invalid_names = string_list(o.value(QStringLiteral("invalid_names")));
        c.without_nodedef = string_list(o.value(QStringLiteral("without_nodedef")));
        c.material_shader = o.value(QStringLiteral("material_shader")).toString();
        out.push_back(c);
    }
    return out;
}

namespace {

// Blender in the background on a factory set-up, running expr on the files.
ProcessResult run_blender_expr(const char *expr, const QStringList &files)
{
    return run_process(find_program(QStringLiteral("blender")),
                       QStringList{QStringLiteral("-b"), QStringLiteral("--factory-startup"),
                                   QStringLiteral("--python-exit-code"), QStringLiteral("1"),
                                   QStringLiteral("--python-expr"), QString::fromUtf8(expr),
                                   QStringLiteral("--")} +
                           absolute(files));
}

} // namespace

std::vector<BlenderObjCounts> run_blender_obj_import(const QStringList &files)
{
    const auto r = run_blender_expr(blender_expr, files);
    std::vector<BlenderObjCounts> out;
    for (const QJsonObject &o :
         json_lines(r, QStringLiteral("ZTCOUNTS "), files.size(), QStringLiteral("Blender"))) {
        BlenderObjCounts c;
        c.file = o.value(QStringLiteral("file")).toString();
        c.imported = o.value(QStringLiteral("imported")).toBool();
        c.objects = o.value(QStringLiteral("objects")).toInt();
        c.vertices = o.value(QStringLiteral("vertices")).toInt();
        c.faces = o.value(QStringLiteral("faces")).toInt();
        c.uv_loops = o.value(QStringLiteral("uv_loops")).toInt();
        c.uv_unique = o.value(QStringLiteral("uv_unique")).toInt();
        out.push_back(c);
    }
    return out;
}

std::vector<BlenderImagePixels> run_blender_image_pixels(const QStringList &files)
{
    const auto r = run_blender_expr(blender_image_expr, files);
    std::vector<BlenderImagePixels> out;
    for (const QJsonObject &o :
         json_lines(r, QStringLiteral("ZTPIXELS "), files.size(), QStringLiteral("Blender"))) {
        BlenderImagePixels c;
        c.file = o.value(QStringLiteral("file")).toString();
        c.loaded = o.value(QStringLiteral("loaded")).toBool();
        c.width = o.value(QStringLiteral("width")).toInt();
        c.height = o.value(QStringLiteral("height")).toInt();
        c.channels = o.value(QStringLiteral("channels")).toInt();
        c.rgba_md5 = o.value(QStringLiteral("md5")).toString();
        out.push_back(c);
    }
    return out;
}

XmllintResult run_xmllint(const QString &file)
{
    const auto r = run_process(find_program(QStringLiteral("xmllint")), {QStringLiteral("--noout"), file});
    XmllintResult x;
    x.well_formed = r.started && r.exit_code == 0;
    x.message = r.err;
    return x;
}

} // namespace zentile::test
