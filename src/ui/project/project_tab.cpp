#include "ui/project/project_tab.h"

#include "core/pdf/pdf_document.h"
#include "core/project/product_record.h"
#include "core/project/project_file.h"
#include "core/project/project_state.h"
#include "core/raster/safe_names.h"
#include "core/usd/file_groups.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/services.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

#include <algorithm>

namespace zentile {

namespace {

constexpr const char *k_accent = "#00A3FF";

const char *const k_source_info =
    "Your AI/PDF file must be <b>vectorized</b> (not rasterized).<br><br>When saving from "
    "<b>Adobe Illustrator</b>, make sure to check:<br>• <span style='color:#FF8C00;'>☑ Create a "
    "PDF Compatible File</span><br>• <span style='color:#FF8C00;'>☑ Include Linked Files</span>"
    "<br><br>This ensures Zentile can extract each layer, color and vector shape correctly.";

const char *const k_products_info =
    "Add one or more <b>3D models</b> (.OBJ) that will receive the label from your AI/PDF "
    "source.<br><br>Examples: a Bottle, a Tube, a Box, a Jar…<br><br>Each 3D object can contain "
    "<b>multiple groups</b> (body, cap, label zone). You can check/uncheck which groups are "
    "relevant for the label projection.<br><br><span style='color:#00A3FF;'>Tip: If all your "
    "products share the same label, the Shader Studio sync feature will automatically propagate "
    "material settings across all objects.</span>";

const char *const k_warning_box_style =
    "QMessageBox { background-color: #1A1A1A; }"
    "QMessageBox QLabel { color: white; font-size: 13px; font-weight: bold; }"
    "QPushButton { background-color: #00A3FF; color: white; font-weight: bold;"
    " border-radius: 4px; padding: 6px 16px; }"
    "QPushButton:hover { background-color: #33B5FF; }";

QString accent_button_style()
{
    return QStringLiteral("QPushButton { background-color: #252525; color: #CCC; text-align: left;"
                          " font-size: 12px; padding: 6px 10px; border: 1px solid #333;"
                          " border-radius: 4px; font-weight: normal; }"
                          "QPushButton:hover { background-color: %1; color: white; }")
        .arg(QLatin1String(k_accent));
}

QString plain_button_style()
{
    return QStringLiteral("QPushButton { background-color: #1A1A1A; color: #999; font-size: 11px;"
                          " padding: 5px 10px; border: 1px solid #333; border-radius: 4px;"
                          " font-weight: normal; }"
                          "QPushButton:hover { background-color: #2A2A2A; color: #CCC; }");
}

QString info_button_style()
{
    return QStringLiteral("QPushButton { background-color: #222; color: #AAA; border: 2px solid #666;"
                          " border-radius: 11px; font-weight: bold; padding: 0px; }"
                          "QPushButton:hover { color: white; border: 2px solid %1;"
                          " background-color: #003355; }")
        .arg(QLatin1String(k_accent));
}

QStringList to_qstrings(const std::vector<std::string> &v)
{
    QStringList out;
    for (const std::string &s : v)
        out << qs(s);
    return out;
}

} // namespace

ProjectTab::ProjectTab(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    _proj_base_dir = QDir::homePath() + QStringLiteral("/Documents/Zentile_Projects");
    _info_dialog_runner = [](QDialog &d) { d.exec(); };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("projectContent"));
    content->setStyleSheet(QStringLiteral("QWidget#projectContent { background: #161616; }"));
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 12, 20, 12);

    auto *title = new QLabel(QStringLiteral("⬡ New Zentile Project"), content);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: white;"));
    layout->addWidget(title);
    auto *subtitle =
        new QLabel(QStringLiteral("Define project name, select your AI source file and optional 3D model."),
                   content);
    subtitle->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);

    // Row 1: name and storage folder.
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(16);
    QWidget *name_card = _build_card(QStringLiteral("PROJECT NAME"), content, nullptr);
    _proj_name_edit = new QLineEdit(name_card);
    _proj_name_edit->setPlaceholderText(QStringLiteral("e.g. PRODUCT_CAMPAIGN_01"));
    _proj_name_edit->setStyleSheet(QStringLiteral("QLineEdit { background: #111; border: 1px solid #333;"
                                                  " border-radius: 4px; padding: 6px; font-size: 13px;"
                                                  " color: white; }"
                                                  "QLineEdit:focus { border: 1px solid %1; }")
                                       .arg(QLatin1String(k_accent)));
    name_card->layout()->addWidget(_proj_name_edit);
    static_cast<QVBoxLayout *>(name_card->layout())->addStretch(1);
    row1->addWidget(name_card, 2);

    QWidget *folder_card = _build_card(QStringLiteral("STORAGE FOLDER"), content, nullptr);
    _proj_base_lbl = new QLabel(_proj_base_dir, folder_card);
    _proj_base_lbl->setTextFormat(Qt::PlainText);
    _proj_base_lbl->setWordWrap(true);
    _proj_base_lbl->setStyleSheet(QStringLiteral("color: #888; font-size: 11px; font-family: monospace;"));
    _proj_fullpath_lbl = new QLabel(folder_card);
    _proj_fullpath_lbl->setTextFormat(Qt::PlainText);
    _proj_fullpath_lbl->setWordWrap(true);
    _proj_fullpath_lbl->setStyleSheet(
        QStringLiteral("color: %1; font-size: 10px; font-family: monospace;").arg(QLatin1String(k_accent)));
    _btn_change_base = new QPushButton(QStringLiteral("📁  Change Base Folder…"), folder_card);
    _btn_change_base->setStyleSheet(plain_button_style());
    _btn_change_base->setCursor(Qt::PointingHandCursor);
    folder_card->layout()->addWidget(_proj_base_lbl);
    folder_card->layout()->addWidget(_proj_fullpath_lbl);
    folder_card->layout()->addWidget(_btn_change_base);
    row1->addWidget(folder_card, 3);
    layout->addLayout(row1);

    // Row 2: source and products.
    auto *row2 = new QHBoxLayout;
    row2->setSpacing(16);
    QWidget *source_card = _build_card(QStringLiteral("AI SOURCE / PDF"), content, &_btn_info_source);
    source_card->setMaximumHeight(300);
    _pdf_path_lbl = new QLabel(QStringLiteral("No file selected"), source_card);
    _pdf_path_lbl->setTextFormat(Qt::PlainText);
    _pdf_path_lbl->setWordWrap(true);
    _pdf_path_lbl->setStyleSheet(QStringLiteral("color: #555; font-style: italic;"));
    _btn_pick_pdf = new QPushButton(QStringLiteral("📂  Select AI / PDF file…"), source_card);
    _btn_pick_pdf->setStyleSheet(accent_button_style());
    _btn_pick_pdf->setCursor(Qt::PointingHandCursor);
    _pdf_preview_lbl = new QLabel(QStringLiteral("No Preview"), source_card);
    _pdf_preview_lbl->setAlignment(Qt::AlignCenter);
    _pdf_preview_lbl->setMinimumHeight(80);
    _pdf_preview_lbl->setMaximumHeight(160);
    _pdf_preview_lbl->setStyleSheet(QStringLiteral("border: 1px dashed #444; color: #555;"));
    source_card->layout()->addWidget(_pdf_path_lbl);
    source_card->layout()->addWidget(_btn_pick_pdf);
    source_card->layout()->addWidget(_pdf_preview_lbl);
    row2->addWidget(source_card, 1);

    QWidget *products_card = _build_card(QStringLiteral("3D ASSETS / PRODUCTS"), content, &_btn_info_products);
    products_card->setMaximumHeight(240);
    auto *products_row = new QHBoxLayout;
    auto *left = new QWidget(products_card);
    left->setMaximumWidth(320);
    auto *left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    _asset_list_widget = new QListWidget(left);
    _asset_list_widget->setMinimumHeight(60);
    _asset_list_widget->setMaximumHeight(120);
    _btn_add_asset = new QPushButton(QStringLiteral("➕  Add 3D Product…"), left);
    _btn_add_asset->setStyleSheet(accent_button_style());
    _btn_add_asset->setCursor(Qt::PointingHandCursor);
    _btn_remove_asset = new QPushButton(QStringLiteral("🗑  Remove Product"), left);
    _btn_remove_asset->setStyleSheet(plain_button_style());
    _btn_remove_asset->setCursor(Qt::PointingHandCursor);
    left_layout->addWidget(_asset_list_widget);
    left_layout->addWidget(_btn_add_asset);
    left_layout->addWidget(_btn_remove_asset);
    products_row->addWidget(left);

    _obj_panel = new QWidget(products_card);
    auto *panel_layout = new QHBoxLayout(_obj_panel);
    panel_layout->setContentsMargins(0, 0, 0, 0);
    _obj_group_list = new QListWidget(_obj_panel);
    _obj_group_list->setMinimumHeight(130);
    _obj_group_list->setMaximumHeight(150);
    _obj_preview = new USDViewerWidget(_obj_panel, true);
    _obj_preview->setMinimumSize(200, 130);
    _obj_preview->setMaximumHeight(150);
    panel_layout->addWidget(_obj_group_list);
    panel_layout->addWidget(_obj_preview, 1);
    _obj_panel->hide();
    products_row->addWidget(_obj_panel, 1);
    // takes the free width only while the panel is hidden, so the list stays on the left
    products_row->addStretch(0);
    static_cast<QVBoxLayout *>(products_card->layout())->addLayout(products_row);
    row2->addWidget(products_card, 2);
    layout->addLayout(row2);

    _btn_start = new QPushButton(QStringLiteral("▶  Open in Zentile"), content);
    _btn_start->setFixedHeight(38);
    _btn_start->setCursor(Qt::PointingHandCursor);
    _btn_start->setStyleSheet(QStringLiteral(
        "QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #005FAF, stop:1 "
        "#00A3FF);"
        " color: white; font-size: 15px; font-weight: bold; border-radius: 6px; border: none; }"));
    layout->addWidget(_btn_start);
    layout->addStretch(1);

    connect(_proj_name_edit, &QLineEdit::textChanged, this,
            [this] { _guarded("_update_fullpath_preview", [this] { _update_fullpath_preview(); }); });
    connect(_btn_change_base, &QPushButton::clicked, this,
            [this] { _guarded("_pick_base_folder", [this] { _pick_base_folder(); }); });
    connect(_btn_pick_pdf, &QPushButton::clicked, this,
            [this] { _guarded("_pick_pdf", [this] { _pick_pdf(); }); });
    connect(_btn_add_asset, &QPushButton::clicked, this,
            [this] { _guarded("_add_asset", [this] { _add_asset(); }); });
    connect(_btn_remove_asset, &QPushButton::clicked, this,
            [this] { _guarded("_remove_asset", [this] { _remove_asset(); }); });
    connect(_asset_list_widget, &QListWidget::currentItemChanged, this,
            [this] { _guarded("_on_asset_selected", [this] { _on_asset_selected(); }); });
    connect(_obj_group_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        _guarded("_on_obj_groups_changed", [this, item] { _on_obj_groups_changed(item); });
    });
    connect(_btn_info_source, &QPushButton::clicked, this,
            [this] { _guarded("_show_info", [this] { _show_info(InfoCard::source); }); });
    connect(_btn_info_products, &QPushButton::clicked, this,
            [this] { _guarded("_show_info", [this] { _show_info(InfoCard::products); }); });
    connect(_btn_start, &QPushButton::clicked, this,
            [this] { _guarded("_on_project_start", [this] { _on_project_start(); }); });

    _update_fullpath_preview();
}

QWidget *ProjectTab::_build_card(const QString &title, QWidget *parent, QPushButton **info_button)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("projectCard"));
    card->setStyleSheet(QStringLiteral("QFrame#projectCard { background: #151515; border: 1px solid #333;"
                                       " border-top: 3px solid %1; border-radius: 8px; }")
                            .arg(QLatin1String(k_accent)));
    auto *layout = new QVBoxLayout(card);
    auto *head = new QHBoxLayout;
    auto *label = new QLabel(title, card);
    label->setStyleSheet(
        QStringLiteral("color: white; font-size: 14px; font-weight: bold; letter-spacing: 1.5px;"));
    head->addWidget(label);
    if (info_button) {
        auto *b = new QPushButton(QStringLiteral("?"), card);
        b->setFixedSize(22, 22);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(info_button_style());
        head->addWidget(b);
        *info_button = b;
    }
    head->addStretch(1);
    layout->addLayout(head);
    return card;
}

void ProjectTab::_guarded(const char *where, const std::function<void()> &body)
{
    guarded(_services, where, body);
}

QString ProjectTab::project_folder() const
{
    return QDir(_proj_base_dir).filePath(project_folder_name(py_strip(_proj_name_edit->text())));
}

QString ProjectTab::project_name() const
{
    return py_strip(_proj_name_edit->text());
}

QString ProjectTab::source_path() const
{
    return _pdf_path_lbl->toolTip();
}

void ProjectTab::_update_fullpath_preview()
{
    QString safe = folder_safe_name(_proj_name_edit->text());
    if (safe.isEmpty())
        safe = QStringLiteral("…");
    _proj_fullpath_lbl->setText(QStringLiteral("→  ") + _proj_base_dir + QDir::separator() + safe +
                                QStringLiteral("/"));
}

void ProjectTab::_pick_base_folder()
{
    const QString dir = _services.dialogs().existing_folder(this, QStringLiteral("Select Projects Folder"),
                                                            _proj_base_dir);
    if (dir.isEmpty())
        return;
    set_storage_folder(dir);
}

void ProjectTab::set_storage_folder(const QString &dir)
{
    _proj_base_dir = dir;
    _proj_base_lbl->setText(dir);
    _update_fullpath_preview();
}

void ProjectTab::_pick_pdf()
{
    const QString path = _services.dialogs().open_file(this, QStringLiteral("Choisir le fichier AI / PDF"),
                                                       QString(),
                                                       QStringLiteral("Fichiers vectoriels (*.ai *.pdf)"));
    if (!path.isEmpty())
        _set_source(path);
}

void ProjectTab::_set_source(const QString &path)
{
    const QFileInfo info(path);
    _pdf_path_lbl->setText(info.fileName());
    _pdf_path_lbl->setStyleSheet(QStringLiteral("color: #CCC; font-style: normal;"));
    _pdf_path_lbl->setToolTip(path);
    if (_proj_name_edit->text().isEmpty())
        _proj_name_edit->setText(left_code_points(info.completeBaseName(), 40));
    QString error;
    if (!_render_source_thumbnail(path, "[UI]", "Could not load AI/PDF thumbnail", &error))
        _services.set_status(QStringLiteral("❌ ") + error);
}

bool ProjectTab::_render_source_thumbnail(const QString &path, const char *tag, const char *what,
                                          QString *error)
{
    try {
        std::unique_ptr<PdfDocument> doc = PdfDocument::open_file(path);
        // 0.4 of the page size: 72 dpi x 0.4
        const QImage page = render_page(*doc, 72.0 * 0.4, false);
        doc.reset();
        const QSize box(std::max(10, _pdf_preview_lbl->width() - 4),
                        std::max(10, _pdf_preview_lbl->height() - 4));
        const QImage scaled = page.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        _pdf_preview_lbl->setPixmap(QPixmap::fromImage(scaled));
        _pdf_preview_lbl->setStyleSheet(QStringLiteral("border: 1px solid #333; background: #1A1A1A;"));
        return true;
    } catch (const std::exception &e) {
        _pdf_preview_lbl->setPixmap(QPixmap());
        _pdf_preview_lbl->setText(QStringLiteral("Preview N/A"));
        log_line(tag, std::string(what) + ": " + e.what());
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
}

void ProjectTab::_add_asset()
{
    const QString path = _services.dialogs().open_file(
        this, QStringLiteral("Choose 3D File"), QString(),
        QStringLiteral("3D Files (*.obj *.usd *.usda *.usdc *.fbx *.glb *.gltf)"));
    if (path.isEmpty())
        return;
    const auto entered = _services.dialogs().text_input(this, QStringLiteral("New 3D Product"),
                                                        QStringLiteral("Give a name to this product:"),
                                                        py_upper(QFileInfo(path).completeBaseName()));
    if (!entered)
        return;
    const QString name = py_strip(*entered);
    if (name.isEmpty())
        return;
    const QStringList groups = to_qstrings(get_3d_file_groups(path));
    const QString id = unique_product_id(name, _state.products());
    _state.add_product(make_product_record(id, name, path, groups));

    auto *item = new QListWidgetItem(QStringLiteral("📦 ") + name);
    item->setToolTip(path);
    item->setData(Qt::UserRole, id);
    _asset_list_widget->addItem(item);
    _asset_list_widget->setCurrentItem(item);
}

void ProjectTab::_remove_asset()
{
    QListWidgetItem *item = _asset_list_widget->currentItem();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    delete _asset_list_widget->takeItem(_asset_list_widget->row(item));
    if (_asset_list_widget->count() == 0)
        _obj_panel->hide();
    // Selectors and the tabs' lists follow at once (products_replaced), so that no
    // index points at the record that moved into the removed one's place.
    _state.set_products(records_without_id(_state.products(), id));
}

void ProjectTab::_on_asset_selected()
{
    QListWidgetItem *item = _asset_list_widget->currentItem();
    if (!item) {
        _obj_panel->hide();
        return;
    }
    const RecordPtr rec = find_record_by_id(_state.products(), item->data(Qt::UserRole).toString());
    if (!rec)
        return;
    _obj_panel->show();
    const QStringList all = record_text_list(*rec, "all_groups");
    const QStringList selected = record_text_list(*rec, "selected_groups");
    {
        const QSignalBlocker block(_obj_group_list);
        _obj_group_list->clear();
        for (const QString &g : all) {
            auto *row = new QListWidgetItem(g, _obj_group_list);
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(selected.contains(g) ? Qt::Checked : Qt::Unchecked);
        }
    }
    _obj_preview->load_usd(record_text(*rec, "obj_path"), selected);
}

void ProjectTab::_on_obj_groups_changed(QListWidgetItem *)
{
    QListWidgetItem *current = _asset_list_widget->currentItem();
    if (!current)
        return;
    const QString id = current->data(Qt::UserRole).toString();
    const RecordPtr rec = find_record_by_id(_state.products(), id);
    if (!rec)
        return;
    QStringList checked;
    Json names = Json::array();
    for (int i = 0; i < _obj_group_list->count(); ++i) {
        QListWidgetItem *row = _obj_group_list->item(i);
        if (row->checkState() == Qt::Checked) {
            checked << row->text();
            names.push_back(u8(row->text()));
        }
    }
    (*rec)["selected_groups"] = names;
    const QString path = record_text(*rec, "obj_path");
    _obj_preview->load_usd(path, checked);
    emit product_groups_changed(id, path, checked);
    const RecordList &products = _state.products();
    const auto at = std::find(products.begin(), products.end(), rec);
    if (at != products.end())
        emit _state.product_groups_changed(static_cast<int>(at - products.begin()));
}

void ProjectTab::_warn(const QString &title, const QString &text)
{
    _services.dialogs().message(this, Dialogs::Icon::Warning, title, text, QLatin1String(k_warning_box_style));
}

void ProjectTab::_on_project_start()
{
    const QString name = py_strip(_proj_name_edit->text());
    if (name.isEmpty()) {
        _services.set_status(QStringLiteral("⚠️ Please provide a project name."));
        return;
    }
    const QString pdf = source_path();
    if (pdf.isEmpty() || !QFileInfo(pdf).isFile()) {
        _warn(QStringLiteral("Missing AI / PDF File"),
              QStringLiteral("⚠️ Please select an AI / PDF source file before opening."));
        _services.set_status(QStringLiteral("⚠️ Sélectionnez d'abord un fichier AI/PDF."));
        return;
    }
    if (_state.products().empty()) {
        _warn(QStringLiteral("Missing 3D Product"),
              QStringLiteral("⚠️ Please add at least one 3D Product before opening the project."));
        _services.set_status(QStringLiteral("⚠️ Ajoutez d'abord un modèle 3D."));
        return;
    }
    if (_state.colors() && pdf == _state.source_path()) {
        emit resume_requested();
        _services.set_status(QStringLiteral("Resumed active project session (Skipped reload)."));
        return;
    }

    // an unreadable source stops here, before the project folder is made
    try {
        (void)PdfDocument::open_file(pdf);
    } catch (const std::exception &e) {
        _services.set_status(QStringLiteral("❌ ") + QString::fromUtf8(e.what()));
        return;
    }

    const QString folder = project_folder();
    if (!QDir().mkpath(folder)) {
        log_line("[UI]", "Could not create project folder: " + u8(folder));
        _services.set_status(QStringLiteral("❌ Could not create project folder: ") + folder);
        return;
    }
    QString error;
    if (!write_project_json(folder, project_json(name, pdf, _state.products(), iso_timestamp_now()), &error))
        log_line("", "Failed to save project metadata: " + u8(error));

    emit load_requested(pdf);

    const RecordPtr &first = _state.products().front();
    const QString obj = record_text(*first, "obj_path");
    if (!obj.isEmpty() && QFileInfo(obj).isFile()) {
        const QStringList groups = record_text_list(*first, "selected_groups");
        emit model_chosen(obj, groups);
    }
    _services.set_status(QStringLiteral("Project '%1' initialized. Loading AI file...").arg(name));
    emit project_started();
}

std::unique_ptr<QDialog> ProjectTab::build_info_dialog(InfoCard card)
{
    const bool source = card == InfoCard::source;
    auto dlg = std::make_unique<QDialog>(this);
    dlg->setWindowTitle(QStringLiteral("ⓘ  Info"));
    dlg->setModal(true);
    dlg->setMinimumWidth(420);
    dlg->setStyleSheet(QStringLiteral("QDialog { background-color: #1E1E1E; border: 2px solid %1; }")
                           .arg(QLatin1String(k_accent)));
    auto *layout = new QVBoxLayout(dlg.get());
    auto *heading = new QLabel(QStringLiteral("ⓘ  ") + (source ? QStringLiteral("AI SOURCE / PDF")
                                                               : QStringLiteral("3D ASSETS / PRODUCTS")),
                               dlg.get());
    heading->setObjectName(QStringLiteral("infoHeading"));
    heading->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(QLatin1String(k_accent)));
    layout->addWidget(heading);
    auto *text = new QLabel(QString::fromUtf8(source ? k_source_info : k_products_info), dlg.get());
    text->setObjectName(QStringLiteral("infoText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #CCC; font-size: 13px;"));
    layout->addWidget(text);
    if (source) {
        const QString picture = resources_dir() + QStringLiteral("/illustrator_export_options.png");
        if (QFileInfo::exists(picture)) {
            auto *caption = new QLabel(QStringLiteral("📋  Illustrator Export Settings:"), dlg.get());
            caption->setStyleSheet(QStringLiteral("color: #FF8C00; font-size: 12px; font-weight: bold;"));
            layout->addWidget(caption);
            auto *frame = new QLabel(dlg.get());
            frame->setObjectName(QStringLiteral("infoPicture"));
            frame->setStyleSheet(QStringLiteral("border: 1px solid #333;"));
            const QImage img(picture);
            if (!img.isNull())
                frame->setPixmap(QPixmap::fromImage(img.scaledToWidth(380, Qt::SmoothTransformation)));
            layout->addWidget(frame);
        }
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), dlg.get());
    connect(ok, &QPushButton::clicked, dlg.get(), &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    return dlg;
}

void ProjectTab::_show_info(InfoCard card)
{
    std::unique_ptr<QDialog> dlg = build_info_dialog(card);
    _info_dialog_runner(*dlg);
}

} // namespace zentile
