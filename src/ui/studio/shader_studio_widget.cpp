// The studio's construction: the two columns, the options and the environment bar.

#include "ui/studio/shader_studio_widget.h"

#include "core/project/product_record.h"
#include "core/project/project_state.h"
#include "core/util/log.h"
#include "core/util/paths.h"
#include "core/util/text.h"
#include "ui/common/dialogs.h"
#include "ui/common/guarded.h"
#include "ui/common/product_combo.h"
#include "ui/common/services.h"
#include "ui/studio/hdri_bar.h"
#include "ui/studio/layer_item_widget.h"
#include "ui/studio/standard_material_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace zentile {

namespace {

constexpr const char *kExportStyle =
    "QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #8A2BE2, stop:1 #FF007F);"
    " color: white; font-weight: bold; border: none; border-radius: 6px; }"
    "QPushButton:disabled { background: #444; color: #888; }";

QString dcc_style(const char *colour)
{
    return QStringLiteral("QPushButton { background-color: %1; color: white; font-weight: bold; border: none;"
                          " border-radius: 4px; padding: 6px; }"
                          "QPushButton:disabled { background-color: #444; color: #888; }")
        .arg(QLatin1String(colour));
}

QLabel *caption(const QString &text, QWidget *parent, const char *style = "color: #AAA; font-size: 11px;")
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QString::fromUtf8(style));
    return l;
}

} // namespace

ShaderStudioWidget::ShaderStudioWidget(ProjectState &state, Services &services, QWidget *parent)
    : ShaderStudioWidget(state, services, nullptr, parent)
{}

ShaderStudioWidget::ShaderStudioWidget(ProjectState &state, Services &services, StudioView *view,
                                       QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    _build(view);
}

void ShaderStudioWidget::_build(StudioView *view)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setHandleWidth(4);
    // The column scrolls when the window is too short for it, so no control is squeezed.
    auto *left_scroll = new QScrollArea(splitter);
    left_scroll->setObjectName(QStringLiteral("studio_left_scroll"));
    left_scroll->setWidgetResizable(true);
    left_scroll->setFrameShape(QFrame::NoFrame);
    left_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget *left = _build_left_column();
    // 380 px unless one of its rows needs more, within its 560
    left->setMinimumWidth(
        std::min(left->maximumWidth(), std::max(left->minimumWidth(), left->layout()->minimumSize().width())));
    left_scroll->setWidget(left);
    const int bar = left_scroll->verticalScrollBar()->sizeHint().width();
    left_scroll->setMinimumWidth(left->minimumWidth() + bar);
    left_scroll->setMaximumWidth(left->maximumWidth() + bar);
    splitter->addWidget(left_scroll);
    splitter->addWidget(_build_right_column(view));
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
}

QWidget *ShaderStudioWidget::_build_left_column()
{
    auto *left = new QWidget(this);
    left->setMinimumWidth(380);
    left->setMaximumWidth(560);
    auto *col = new QVBoxLayout(left);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);

    col->addWidget(caption(QStringLiteral("\U0001f3af TARGET 3D PRODUCT:"), left,
                           "font-size: 11px; font-weight: bold; color: #00A3FF;"));
    _active_asset_combo = new QComboBox(left);
    _active_asset_combo->setStyleSheet(
        QStringLiteral("QComboBox { background-color: #1E3A5F; border: 1px solid #55B5FF;"
                       " padding: 4px; color: white; }"));
    col->addWidget(_active_asset_combo);
    // A view of the state's list: the studio enters the product the state makes active.
    follow_products(*_active_asset_combo, _state, _services, QStringLiteral("No Products Found"));
    connect(&_state, &ProjectState::products_replaced, this,
            [this] { guarded(_services, "set_project_assets", [this] { set_project_assets(); }); });
    // the project tab changed the current product's model groups
    connect(&_state, &ProjectState::product_groups_changed, this, [this](int i) {
        guarded(_services, "set_obj_path", [this, i] {
            const RecordPtr p = _state.products()[static_cast<std::size_t>(i)];
            if (p == _current_record)
                set_obj_path(record_text(*p, "obj_path"), record_text_list(*p, "selected_groups"));
        });
    });
    connect(&_state, &ProjectState::active_product_changed, this, [this](int i) {
        guarded(_services, "on_asset_selected", [this, i] {
            if (i >= 0 && _state.products()[static_cast<std::size_t>(i)] != _current_record)
                on_asset_selected(i);
        });
    });

    col->addWidget(
        caption(QStringLiteral("SHADER LAYERS"), left, "font-size: 11px; font-weight: bold; color: #AAA;"));
    auto *layers_scroll = new QScrollArea(left);
    layers_scroll->setWidgetResizable(true);
    layers_scroll->setMinimumHeight(160);
    auto *list = new QWidget(layers_scroll);
    list->setObjectName(QStringLiteral("layer_list"));
    list->setStyleSheet(QStringLiteral("QWidget#layer_list { background-color: #141414; }"));
    _list_layout = new QVBoxLayout(list);
    _list_layout->setContentsMargins(2, 2, 2, 2);
    _list_layout->setSpacing(3);
    _list_layout->setAlignment(Qt::AlignTop);
    layers_scroll->setWidget(list);
    col->addWidget(layers_scroll, 1);

    auto *material_box = new QGroupBox(QStringLiteral("Selected Layer Material"), left);
    auto *material_layout = new QVBoxLayout(material_box);
    auto *panel_scroll = new QScrollArea(material_box);
    panel_scroll->setWidgetResizable(true);
    panel_scroll->setMinimumHeight(260);
    _material_panel = new StandardMaterialPanel(panel_scroll);
    panel_scroll->setWidget(_material_panel);
    material_layout->addWidget(panel_scroll);
    col->addWidget(material_box);
    connect(_material_panel, &StandardMaterialPanel::changed, this,
            [this] { guarded(_services, "material edit", [&] { _on_material_changed(); }); });

    auto *options = new QHBoxLayout;
    options->addWidget(caption(QStringLiteral("Resolution:"), left));
    _res_combo = new QComboBox(left);
    _res_combo->addItems(
        {QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192")});
    _res_combo->setCurrentText(QStringLiteral("1024"));
    connect(_res_combo, &QComboBox::currentTextChanged, this,
            [this](const QString &t) { _res_val = t.toInt(); });
    options->addWidget(_res_combo);
    _flip_x_box = new QCheckBox(QStringLiteral("Flip X (Mirror)"), left);
    connect(_flip_x_box, &QCheckBox::toggled, this,
            [this] { guarded(_services, "flip", [&] { _refresh_preview(); }); });
    options->addWidget(_flip_x_box);
    _smooth_normals_box = new QCheckBox(QStringLiteral("Smooth Normals"), left);
    connect(_smooth_normals_box, &QCheckBox::toggled, this, [this](bool on) {
        guarded(_services, "smooth normals", [&] { _viewer->set_smooth_normals(on); });
    });
    options->addWidget(_smooth_normals_box);
    options->addStretch(1);
    col->addLayout(options);

    _sync_box = new QCheckBox(QStringLiteral("Sync identical layers across all 3D objects"), left);
    _sync_box->setChecked(true);
    _sync_box->setStyleSheet(QStringLiteral("font-weight: bold; color: #00A3FF;"));
    col->addWidget(_sync_box);

    _progress_bar = new QProgressBar(left);
    _progress_bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: #00A3FF; }"));
    _progress_bar->hide();
    col->addWidget(_progress_bar);
    _status_label = new QLabel(QStringLiteral("Create groups in Mask Designer, then come back here."), left);
    _status_label->setWordWrap(true);
    _status_label->setTextFormat(Qt::PlainText);
    _status_label->setStyleSheet(QStringLiteral("font-size: 10px; color: #555;"));
    col->addWidget(_status_label);

    col->addWidget(caption(QStringLiteral("Export USD Scene with Auto-Node Scripts:"), left));
    _btn_export_universal = new QPushButton(QStringLiteral("\U0001f680 EXPORT 3D ASSETS (UNIVERSAL)"), left);
    _btn_export_universal->setFixedHeight(40);
    _btn_export_universal->setStyleSheet(QString::fromUtf8(kExportStyle));
    connect(_btn_export_universal, &QPushButton::clicked, this,
            &ShaderStudioWidget::on_universal_export_clicked);
    col->addWidget(_btn_export_universal);

    col->addWidget(caption(QStringLiteral("Remote Open in DCC (Requires Universal Export First):"), left));
    auto *dcc = new QHBoxLayout;
    struct Dcc
    {
        const char *label;
        const char *key;
        const char *colour;
        QPushButton **slot;
    };
    for (const Dcc &d :
         {Dcc{"Blender", "blender", "#E87D0D", &_btn_blender}, Dcc{"Cinema 4D", "c4d", "#1E55FF", &_btn_c4d},
          Dcc{"Houdini", "houdini", "#FF5500", &_btn_houdini}}) {
        auto *b = new QPushButton(QString::fromUtf8(d.label), left);
        b->setStyleSheet(dcc_style(d.colour));
        const QString key = QString::fromUtf8(d.key);
        connect(b, &QPushButton::clicked, this, [this, key] { on_send_dcc_clicked(key); });
        dcc->addWidget(b);
        *d.slot = b;
    }
    col->addLayout(dcc);

    _btn_generate_masks = new QPushButton(QStringLiteral("Generate Textures mask only"), left);
    _btn_generate_masks->setFixedHeight(32);
    _btn_generate_masks->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #00A3FF; color: white;"
                       " font-weight: bold; border: none; border-radius: 4px; }"
                       "QPushButton:disabled { background-color: #444; color: #888; }"));
    col->addWidget(_btn_generate_masks);
    return left;
}

QWidget *ShaderStudioWidget::_build_right_column(StudioView *view)
{
    auto *right = new QWidget(this);
    auto *col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 6, 10, 6);
    header->addWidget(caption(QStringLiteral("3D PREVIEW \u2014 PBR LAYERS"), right,
                              "font-size: 11px; font-weight: bold; color: #00A3FF;"));
    header->addStretch(1);
    header->addWidget(caption(QStringLiteral("Orbit: Left Click  \u2219  Zoom: Scroll"), right,
                              "font-size: 10px; color: #666;"));
    col->addLayout(header);

    _viewer = view ? view : make_studio_view(right);
    _viewer->widget()->setParent(right);
    _viewer->set_uv_source_mode(QStringLiteral("Original"));
    col->addWidget(_viewer->widget(), 1);

    _hdri_bar = new HdriBar(right);
    col->addWidget(_hdri_bar);
    connect(_hdri_bar, &HdriBar::preset_clicked, this,
            [this](const QString &file) { guarded(_services, "HDRI preset", [&] { _load_preset(file); }); });
    connect(_hdri_bar, &HdriBar::load_clicked, this,
            [this] { guarded(_services, "HDRI load", [&] { _load_custom_hdri(); }); });
    connect(_hdri_bar, &HdriBar::params_changed, this, [this](double intensity, double rotation) {
        guarded(_services, "HDRI params", [&] { _viewer->set_hdri_params(intensity, rotation); });
    });
    return right;
}

void ShaderStudioWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_shown_once)
        return;
    _shown_once = true;
    guarded(_services, "first show", [&] { _load_preset(QStringLiteral("warehouse.hdr")); });
}

void ShaderStudioWidget::_load_preset(const QString &file)
{
    _hdri_bar->check_only(file);
    const QString path = resources_dir() + QStringLiteral("/hdri/") + file;
    if (!QFileInfo(path).isFile()) {
        _set_status(QStringLiteral("HDRI File missing: ") + file + QStringLiteral(". Please download assets."));
        return;
    }
    const auto [ok, error] = _viewer->load_hdri(path);
    _set_status(ok ? QStringLiteral("Loaded HDRI: ") + file : QStringLiteral("HDRI Error: ") + error);
}

void ShaderStudioWidget::_load_custom_hdri()
{
    const QString path =
        _services.dialogs().open_file(this, QStringLiteral("Charger HDRI"), QString(),
                                      QStringLiteral("HDRI Files (*.hdr *.exr *.png *.jpg);;All Files (*)"));
    if (path.isEmpty())
        return;
    const auto [ok, error] = _viewer->load_hdri(path);
    if (ok) {
        _hdri_bar->show_custom_loaded(path);
        return;
    }
    const QString text = error.isEmpty() ? QStringLiteral("Erreur inconnue") : error;
    _hdri_bar->show_custom_error(text);
    log_line("[ShaderStudio]", "HDRI load failed: " + u8(text));
}

void ShaderStudioWidget::_set_status(const QString &text)
{
    _status_label->setText(text);
}

void ShaderStudioWidget::on_universal_export_clicked()
{
    emit universal_export_requested();
}

void ShaderStudioWidget::on_send_dcc_clicked(const QString &dcc_key)
{
    emit send_dcc_requested(dcc_key);
}

} // namespace zentile
