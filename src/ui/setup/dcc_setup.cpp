#include "ui/setup/dcc_setup.h"

#include "core/util/json_writer.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "core/util/text_output.h"

#include <QDir>
#include <QFileInfo>

namespace zentile {

QString dcc_paths_file_path()
{
    return config_dir() + QStringLiteral("/dcc_paths.json");
}

Json default_dcc_paths()
{
    Json paths = Json::object();
    paths["blender"] = "";
    paths["c4d"] = "";
    paths["houdini"] = "";
    return paths;
}

JsonLimits dcc_paths_json_limits()
{
    JsonLimits limits;
    limits.max_bytes = 1024 * 1024;
    return limits;
}

void merge_dcc_paths_file(Json &paths, const QString &file)
{
    if (!QFileInfo::exists(file))
        return;
    Json loaded;
    try {
        loaded = read_json_file(file, dcc_paths_json_limits());
    } catch (const std::exception &) {
        return;
    }
    if (!loaded.is_object())
        return;
    for (auto it = loaded.begin(); it != loaded.end(); ++it)
        paths[it.key()] = it.value();
}

bool write_dcc_paths_file(const QString &file, const Json &paths, QString *error)
{
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot create the folder ") + dir;
        return false;
    }
    JsonFormat fmt;
    fmt.indent = 4;
    fmt.ensure_ascii = true;
    return write_json_file(file, paths, fmt, false, error);
}

QStringList houdini_script_names()
{
    return {QStringLiteral("Import_ZT_Solaris.py"), QStringLiteral("Import_ZT_Obj.py"),
            QStringLiteral("ZT_MtlxToRedshift.py")};
}

HoudiniInstall install_houdini_scripts(const QString &source_dir, const QString &prefs_dir)
{
    HoudiniInstall r;
    r.destination = QDir(prefs_dir).filePath(QStringLiteral("scripts/python"));
    if (!QDir().mkpath(r.destination)) {
        r.mkdir_error = QStringLiteral("cannot create ") + r.destination;
        return r;
    }
    for (const QString &name : houdini_script_names()) {
        const QString from = QDir(source_dir).filePath(name);
        if (!QFileInfo(from).isFile())
            continue;
        try {
            copy_file_with_metadata(from, QDir(r.destination).filePath(name));
            ++r.copied;
        } catch (const std::exception &e) {
            r.copy_error = QString::fromUtf8(e.what());
            return r;
        }
    }
    return r;
}

QString houdini_shelf_tool_script()
{
    return QStringLiteral(
        "import hou\n"
        "import importlib\n"
        "\n"
        "choice = hou.ui.selectFromList(\n"
        "    [\"🟠 Solaris (Karma/Redshift MtlX)\", \"🟢 Native /obj (Karma/Redshift)\"],\n"
        "    exclusive=True,\n"
        "    message=\"Choose Zentile Import Target\",\n"
        ")\n"
        "if choice:\n"
        "    if choice[0] == 0:\n"
        "        import Import_ZT_Solaris\n"
        "        importlib.reload(Import_ZT_Solaris)\n"
        "        Import_ZT_Solaris.import_zentile_solaris()\n"
        "    elif choice[0] == 1:\n"
        "        import Import_ZT_Obj\n"
        "        importlib.reload(Import_ZT_Obj)\n"
        "        Import_ZT_Obj.import_zentile_obj()\n");
}

} // namespace zentile
