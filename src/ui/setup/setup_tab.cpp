#include "ui/setup/setup_tab.h"

#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/services.h"
#include "ui/setup/dcc_setup.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace zentile {

namespace {

struct AppRow
{
    const char *label;
    const char *colour;
    const char *key;
    const char *placeholder;
};

const AppRow kRows[] = {
    {"Blender (.exe):", "#00A3FF", "blender",
     "C:\\Program Files\\Blender Foundation\\Blender 4.0\\blender.exe"},
    {"Cinema 4D (.exe):", "#B000FF", "c4d", "C:\\Program Files\\Maxon Cinema 4D 2024\\Cinema 4D.exe"},
    {"Houdini (.exe):", "#FF8C00", "houdini",
     "C:\\Program Files\\Side Effects Software\\Houdini 21.0.596\\bin\\houdinifx.exe"},
};

const char *kBoxStyle =
    "QMessageBox { background-color: #2b2b2b; } QMessageBox QLabel { color: white; font-size: 13px; }";

QString group_style(const char *border, const char *title)
{
    return QStringLiteral(
               "QGroupBox { border: 1px solid %1; border-radius: 8px; background-color: #1A1A1A;"
               " margin-top: 26px; padding: 14px; padding-top: 18px; font-size: 16px; font-weight: bold; color: %2; }"
               " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 12px;"
               " top: 2px; padding: 0 6px; color: %2; }")
        .arg(QString::fromLatin1(border), QString::fromLatin1(title));
}

QLabel *help_label(const QStringList &lines, QWidget *parent)
{
    auto *l = new QLabel(lines.join(QLatin1Char('\n')), parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #AAA; font-size: 12px; font-weight: normal; border: none;"));
    return l;
}

QPushButton *action_button(const QString &text, const char *background, const char *border, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 6px;"
                       " color: white; font-weight: bold; padding: 6px 14px; }"
                       " QPushButton:hover { border: 2px solid %2; }")
            .arg(QString::fromLatin1(background), QString::fromLatin1(border)));
    return b;
}

} // namespace

SetupTab::SetupTab(Services &services, QWidget *parent) : QWidget(parent), _services(services)
{
    _base_dir = app_root();
    _dcc_path_file = dcc_paths_file_path();
    _dcc_paths = default_dcc_paths();
    load_dcc_paths();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(_build_page());
    // the page shows the window's dark background, not the viewport's palette
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
}

QWidget *SetupTab::_build_page()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("SetupPage"));
    page->setStyleSheet(QStringLiteral("#SetupPage { background: transparent; }"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(20);

    auto *title = new QLabel(QStringLiteral("⚙️ PLUGINS & PATHS ZORVANS"), page);
    title->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: #00A3FF;"));
    layout->addWidget(title);
    auto *intro =
        new QLabel(QStringLiteral("Configure your external DCC app paths and easily install Zentile add-ons."),
                   page);
    intro->setStyleSheet(QStringLiteral("color: #CCC; font-size: 14px;"));
    layout->addWidget(intro);

    // Executable paths.
    auto *paths_box = new QGroupBox(QStringLiteral("🔗 Applications Executable Paths"), page);
    paths_box->setMinimumHeight(180);
    paths_box->setStyleSheet(group_style("#444", "white"));
    auto *paths_layout = new QVBoxLayout(paths_box);
    std::vector<QLabel *> labels;
    for (const AppRow &row : kRows) {
        const QString key = QString::fromLatin1(row.key);
        auto *line = new QHBoxLayout;
        auto *label = new QLabel(QString::fromLatin1(row.label), paths_box);
        labels.push_back(label);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: bold; border: none;")
                                 .arg(QString::fromLatin1(row.colour)));
        auto *edit = new QLineEdit(paths_box);
        edit->setMinimumHeight(35);
        edit->setPlaceholderText(QString::fromLatin1(row.placeholder));
        const Json &v = _dcc_paths.contains(row.key) ? _dcc_paths[row.key] : Json();
        edit->setText(v.is_string() ? qs(v.get_ref<const std::string &>()) : QString());
        edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: #222; border: 1px solid #333;"
                                           " border-radius: 4px; color: #CCC; padding: 4px 8px;"
                                           " font-weight: normal; }"));
        auto *browse = new QPushButton(QStringLiteral("Browse..."), paths_box);
        browse->setMinimumHeight(35);
        browse->setCursor(Qt::PointingHandCursor);
        line->addWidget(label);
        line->addWidget(edit, 1);
        line->addWidget(browse);
        paths_layout->addLayout(line);
        _path_edits[key] = edit;
        _browse_buttons[key] = browse;
        connect(edit, &QLineEdit::editingFinished, this, [this, key] {
            try {
                _on_path_edited(key);
            } catch (const std::exception &e) {
                log_line("[UI]", std::string("setup path edit failed: ") + e.what());
            }
        });
        connect(browse, &QPushButton::clicked, this, [this, key] {
            try {
                _browse(key);
            } catch (const std::exception &e) {
                log_line("[UI]", std::string("setup browse failed: ") + e.what());
            }
        });
    }
    // 100 px wide, or wider where the font needs it, so no label is cut.
    int label_width = 100;
    for (QLabel *l : labels)
        label_width = std::max(label_width, l->sizeHint().width());
    for (QLabel *l : labels)
        l->setFixedWidth(label_width);
    layout->addWidget(paths_box);

    // Blender.
    auto *blender = new QGroupBox(QStringLiteral("🔵 Blender"), page);
    blender->setMinimumHeight(140);
    blender->setStyleSheet(group_style("#00A3FF", "#00A3FF"));
    auto *bl = new QVBoxLayout(blender);
    bl->addWidget(help_label(
        {QStringLiteral("The Blender add-on (Import_ZT.py) automates the OBJ import and Principled BSDF shader "
                        "creation."),
         QString(), QStringLiteral("To install it: Edit > Preferences > Add-ons > Install..."),
         QStringLiteral("Select the Import_ZT.py file provided in the BLENDER_ADDON folder.")},
        blender));
    _btn_blender_folder = action_button(QStringLiteral("Open Blender Add-on Folder..."), "#003355", "#00A3FF",
                                        blender);
    bl->addWidget(_btn_blender_folder);
    layout->addWidget(blender);

    // Houdini.
    auto *houdini = new QGroupBox(QStringLiteral("🟠 Houdini Solaris (Karma / Redshift)"), page);
    houdini->setStyleSheet(group_style("#FF8C00", "#FF8C00"));
    auto *hl = new QVBoxLayout(houdini);
    hl->addWidget(help_label(
        {QStringLiteral("The following Python scripts automate the import of your PBR recipes into Houdini:"),
         QStringLiteral("• Import_ZT_Solaris.py (Solaris / Stage)"),
         QStringLiteral("• Import_ZT_Obj.py (Native /obj Context)"),
         QStringLiteral("• ZT_MtlxToRedshift.py (Translation Utils)"), QString(),
         QStringLiteral("To install them, copy them directly to the 'scripts/python' directory of your Houdini "
                        "preferences folder"),
         QStringLiteral("(e.g., Documents/houdini20.5/scripts/python).")},
        houdini));
    _btn_install_houdini = action_button(QStringLiteral("Auto-Install to Houdini..."), "#4A2700", "#FF8C00",
                                         houdini);
    hl->addWidget(_btn_install_houdini);
    layout->addWidget(houdini);

    // Cinema 4D.
    auto *c4d = new QGroupBox(QStringLiteral("🟣 Cinema 4D (v2024 / v2026)"), page);
    c4d->setStyleSheet(group_style("#B000FF", "#B000FF"));
    auto *cl = new QVBoxLayout(c4d);
    cl->addWidget(help_label(
        {QStringLiteral(
             "The Cinema 4D script (Import_ZT_C4D.py) parses the workflow and imports MaterialX as native "
             "C4D Node Materials."),
         QString(), QStringLiteral("To use it in C4D: Extensions > User Scripts > Run Script..."),
         QStringLiteral("Select the Import_ZT_C4D.py file provided in the C4D_ADDON folder.")},
        c4d));
    _btn_c4d_folder = action_button(QStringLiteral("Open Cinema 4D Add-on Folder..."), "#330055", "#B000FF",
                                    c4d);
    cl->addWidget(_btn_c4d_folder);
    layout->addWidget(c4d);
    layout->addStretch(1);

    const auto guarded = [this](const char *where, auto body) {
        return [this, where, body] {
            try {
                body();
            } catch (const std::exception &e) {
                log_line("[UI]", std::string(where) + " failed: " + e.what());
            }
        };
    };
    connect(_btn_blender_folder, &QPushButton::clicked, this,
            guarded("blender folder", [this] { _open_addon_folder(QStringLiteral("BLENDER_ADDON")); }));
    connect(_btn_c4d_folder, &QPushButton::clicked, this,
            guarded("c4d folder", [this] { _open_addon_folder(QStringLiteral("C4D_ADDON")); }));
    connect(_btn_install_houdini, &QPushButton::clicked, this,
            guarded("houdini install", [this] { _install_houdini(); }));
    return page;
}

void SetupTab::load_dcc_paths()
{
    merge_dcc_paths_file(_dcc_paths, _dcc_path_file);
}

void SetupTab::save_dcc_paths()
{
    QString error;
    if (!write_dcc_paths_file(_dcc_path_file, _dcc_paths, &error))
        log_line("", "Error saving dcc paths: " + u8(error));
}

void SetupTab::_on_path_edited(const QString &key)
{
    const QString text = _path_edits.at(key)->text().trimmed();
    if (text.isEmpty())
        return;
    _dcc_paths[u8(key)] = u8(text);
    save_dcc_paths();
}

void SetupTab::_browse(const QString &key)
{
    const QString chosen =
        _services.dialogs().open_file(this, QStringLiteral("Select ") + key + QStringLiteral(" Executable"),
                                      QString(), QStringLiteral("Executables (*.exe);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    _path_edits.at(key)->setText(QDir::toNativeSeparators(QDir::cleanPath(chosen)));
    _on_path_edited(key);
}

void SetupTab::_install_houdini()
{
    const QString prefs = _services.dialogs().existing_folder(
        this, QStringLiteral("Select your Houdini preferences folder (e.g., houdini20.5)"), documents_dir());
    if (prefs.isEmpty())
        return;
    const HoudiniInstall r = install_houdini_scripts(QDir(_base_dir).filePath(QStringLiteral("HOUDINI_ADDON")),
                                                     prefs);
    if (!r.mkdir_error.isEmpty()) {
        _error_box(QStringLiteral("Error"),
                   QStringLiteral("Failed to create python folder:\n") + r.mkdir_error);
        return;
    }
    if (!r.copy_error.isEmpty()) {
        _error_box(QStringLiteral("Error"), QStringLiteral("Copy failed:\n") + r.copy_error);
        return;
    }
    if (r.copied == 0) {
        _error_box(QStringLiteral("Error"), QStringLiteral("No scripts found in the HOUDINI_ADDON folder."));
        return;
    }
    const QString text = QStringLiteral("Successfully installed ") + QString::number(r.copied) +
                         QStringLiteral(" python scripts to:\n") + QDir::toNativeSeparators(r.destination) +
                         QStringLiteral(
                             "\n\nYou can now create ONE central Tool in your Houdini Shelf.\n"
                             "Copy-paste this Python code into your shelf tool. It will ask you where "
                             "you want to import:\n\n") +
                         houdini_shelf_tool_script();
    _services.dialogs().message(
        this, Dialogs::Icon::Information, QStringLiteral("Houdini Tool Installation"), text,
        QString::fromLatin1(kBoxStyle) +
            QStringLiteral(" QPushButton { background-color: #FF8C00; color: white; font-weight: bold;"
                           " padding: 6px 18px; border-radius: 4px; }"));
}

void SetupTab::_open_addon_folder(const QString &folder_name)
{
    const QString folder = QDir(_base_dir).filePath(folder_name);
    if (!QFileInfo(folder).isDir()) {
        _error_box(QStringLiteral("Error"),
                   QStringLiteral("The ") + folder_name + QStringLiteral(" folder could not be found."));
        return;
    }
    if (!_services.open_folder(folder))
        log_line("[UI]", "could not open " + u8(folder));
}

void SetupTab::_error_box(const QString &title, const QString &text)
{
    _services.dialogs().message(this, Dialogs::Icon::Warning, title, text,
                                QString::fromLatin1(kBoxStyle) +
                                    QStringLiteral(
                                        " QPushButton { background-color: #00A3FF; color: white;"
                                        " font-weight: bold; padding: 6px 18px; border-radius: 4px; }"));
}

} // namespace zentile
