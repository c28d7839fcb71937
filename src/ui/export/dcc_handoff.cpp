#include "ui/export/dcc_handoff.h"

#include "core/export/universal_export.h"
#include "core/project/project_state.h"
#include "core/util/error.h"
#include "core/util/json_writer.h"
#include "core/util/text.h"
#include "core/util/text_output.h"
#include "ui/common/services.h"
#include "ui/export/studio_export_host.h"
#include "ui/setup/dcc_setup.h"

#include <QDir>
#include <QFileInfo>

namespace zentile {

QString blender_bootstrap_script(const QString &batch_path)
{
    QString path = batch_path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString literal = py_repr_text(path);
    QString s;
    s += QStringLiteral("import bpy\n\n");
    s += QStringLiteral("ZT_BATCH_PATH = ") + literal + QStringLiteral("\n\n\n");
    s += QStringLiteral("def _zt_autoload():\n");
    s += QStringLiteral("    if \"zentile\" not in dir(bpy.ops.import_scene):\n");
    s += QStringLiteral("        return 1.0\n");
    s += QStringLiteral("    try:\n");
    s += QStringLiteral("        bpy.ops.import_scene.zentile(filepath=ZT_BATCH_PATH)\n");
    s += QStringLiteral("    except Exception as e:\n");
    s += QStringLiteral("        print(\"Zentile Autoload Error:\", e)\n");
    s += QStringLiteral("    return None\n\n\n");
    s += QStringLiteral("bpy.app.timers.register(_zt_autoload, first_interval=1.0)\n");
    return s;
}

QString newest_universal_folder(const QString &output_dir)
{
    QString newest;
    const QFileInfoList entries =
        QDir(output_dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &fi : entries) {
        if (!fi.fileName().contains(QStringLiteral("Universal_")))
            continue;
        const QString path = QDir(output_dir).filePath(fi.fileName());
        if (newest.isEmpty() || path > newest)
            newest = path;
    }
    return newest;
}

DccHandoff::DccHandoff(ProjectState &state, Services &services, StudioExportHost &host, QString dcc_path_file)
    : _state(state), _services(services), _host(host), _dcc_path_file(std::move(dcc_path_file))
{
    if (_dcc_path_file.isEmpty())
        _dcc_path_file = dcc_paths_file_path();
}

void DccHandoff::_on_send_dcc(const QString &target)
{
    try {
        Json paths;
        QString why;
        if (!QFileInfo::exists(_dcc_path_file)) {
            why = QStringLiteral("missing");
        } else {
            try {
                paths = read_json_file(_dcc_path_file, dcc_paths_json_limits());
                if (!paths.is_object())
                    why = QStringLiteral("not a JSON object");
            } catch (const std::exception &e) {
                why = QString::fromUtf8(e.what());
            }
        }
        if (!why.isEmpty()) {
            _host.set_studio_status(QStringLiteral("❌ Error: config/dcc_paths.json missing!"));
            // the window's status line names the file and the reason
            _services.set_status(QStringLiteral("❌ ") + QDir::toNativeSeparators(_dcc_path_file) +
                                 QStringLiteral(": ") + why);
            return;
        }
        const auto it = paths.find(u8(target));
        const QString exe = it != paths.end() && it->is_string() ? qs(it->get_ref<const std::string &>())
                                                                 : QString();
        if (exe.isEmpty() || !QFileInfo::exists(exe)) {
            _host.set_studio_status(QStringLiteral("❌ Path for ") + target +
                                    QStringLiteral(" not found in config."));
            return;
        }
        const QString output_dir = universal_output_dir(_host.project_folder(), _state.loaded_path());
        if (output_dir.isEmpty() || !QFileInfo(output_dir).isDir()) {
            _host.set_studio_status(QStringLiteral("❌ No Export found! Export first."));
            return;
        }
        const QString newest = newest_universal_folder(output_dir);
        if (newest.isEmpty()) {
            _host.set_studio_status(QStringLiteral("❌ No Universal Export found!"));
            return;
        }
        const QString batch_path = QDir::cleanPath(QDir(newest).filePath(QString::fromLatin1(kBatchFileName)));
        _host.set_studio_status(QStringLiteral("🚀 Launching ") + target + QStringLiteral("..."));

        try {
            if (target == QStringLiteral("blender")) {
                const QString script = QDir(newest).filePath(QString::fromLatin1(kBootstrapFileName));
                write_file_atomic(script, u8(blender_bootstrap_script(batch_path)));
                if (!_services.start_process(exe, {QStringLiteral("--python"), script}))
                    throw Error("could not start " + u8(exe));
            } else {
#ifdef Q_OS_WIN
                if (!_services.start_process(QStringLiteral("explorer"), {QDir::toNativeSeparators(newest)}))
                    throw Error("could not open " + u8(newest));
#endif
                if (!_services.start_process(exe, {}))
                    throw Error("could not start " + u8(exe));
            }
        } catch (const std::exception &e) {
            _host.set_studio_status(QStringLiteral("❌ Launch Error: ") + QString::fromUtf8(e.what()));
        }
    } catch (...) {
        _host.set_studio_status(QStringLiteral("❌ Launch Error: unexpected failure"));
    }
}

} // namespace zentile
