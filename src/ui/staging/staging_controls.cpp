// The staging tab's control panel: groups, combos, spin boxes, buttons and their look.

#include "ui/staging/staging_widget.h"

#include "ui/groups/group_preview.h"

#include "ui/viewport/usd_viewer_widget.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace zentile {

namespace {

constexpr char PANEL_STYLE[] = R"(
QWidget#StagingPanel, QScrollArea { background-color: #1E1E1E; border: none; }
QWidget#StagingPanel QLabel { color: #EEEEEE; font-size: 13px; }
QWidget#StagingPanel { color: white; font-size: 13px; }
QGroupBox {
    background-color: #2A2A2A; border: 1px solid #666; border-radius: 6px;
    margin-top: 14px; padding-top: 10px; font-weight: bold; color: #4DA6FF;
}
QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 4px; color: #4DA6FF; }
QGroupBox#HighlightGroup { background-color: #1A2128; border: 1px solid #1E5076; }
QGroupBox#HighlightGroup::title { color: #55B5FF; }
QGroupBox#ModelGroup { background-color: #1E3A5F; border: 1px solid #55B5FF; }
QGroupBox#ModelGroup::title { color: white; }
QGroupBox#AdvancedGroup::indicator { width: 0px; height: 0px; }
QComboBox, QDoubleSpinBox {
    background-color: #333; border: 1px solid #777; border-radius: 4px; min-height: 24px;
    color: white; padding: 0 4px;
}
QComboBox#ProductCombo { background-color: #1A354A; border: 1px solid #00A3FF; font-weight: bold; }
QComboBox#PreviewLayerCombo {
    background-color: #1A2D3A; color: #AADDFF; border: 1px solid #3A7AAF; font-size: 11px;
}
QPushButton { background-color: #444; color: white; font-weight: bold; border-radius: 4px; padding: 6px; }
QPushButton#ResetButton { background-color: #5C2020; border: 1px solid #A43F3F; }
QPushButton#FitButton { background-color: #245A24; border: 1px solid #3DAE3D; }
QPushButton#LockButton { padding: 0; }
QPushButton#LockButton:checked { background-color: #1A354A; border: 1px solid #00A3FF; }
QRadioButton { color: white; }
QRadioButton::indicator { width: 12px; height: 12px; border-radius: 7px; border: 1px solid #777; background: #333; }
QRadioButton::indicator:checked { background: #00A3FF; border: 1px solid #55B5FF; }
QComboBox:disabled, QDoubleSpinBox:disabled {
    background-color: #262626; color: #666666; border: 1px solid #3A3A3A;
}
QPushButton:disabled { background-color: #2E2E2E; color: #666666; }
QPushButton#ResetButton:disabled, QPushButton#FitButton:disabled, QPushButton#LockButton:disabled {
    background-color: #2E2E2E; color: #666666; border: 1px solid #3A3A3A;
}
QComboBox#ProductCombo:disabled, QComboBox#PreviewLayerCombo:disabled {
    background-color: #262626; color: #666666; border: 1px solid #3A3A3A;
}
QRadioButton:disabled, QWidget#StagingPanel QLabel:disabled { color: #666666; }
QGroupBox:disabled, QGroupBox::title:disabled { color: #5A6A78; }
)";

QDoubleSpinBox *make_spin(double lo, double hi, double step, double value, const QString &prefix,
                          QWidget *parent)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    s->setValue(value);
    s->setPrefix(prefix);
    return s;
}

} // namespace

void StagingWidget::_build_controls(QWidget *panel)
{
    panel->setObjectName(QStringLiteral("StagingPanel"));
    panel->setMinimumWidth(300);
    auto *col = new QVBoxLayout(panel);
    col->setSpacing(20);
    col->setContentsMargins(10, 10, 10, 10);

    auto *model_group = new QGroupBox(QStringLiteral("TARGET MODEL / PRODUCT"), panel);
    model_group->setObjectName(QStringLiteral("ModelGroup"));
    auto *model_col = new QVBoxLayout(model_group);
    _active_asset_combo = new QComboBox(model_group);
    _active_asset_combo->setObjectName(QStringLiteral("ProductCombo"));
    model_col->addWidget(_active_asset_combo);
    model_col->addWidget(new QLabel(QStringLiteral("\U0001F3A8 Preview layer:"), model_group));
    _preview_layer_combo = new QComboBox(model_group);
    _preview_layer_combo->setObjectName(QStringLiteral("PreviewLayerCombo"));
    _preview_layer_combo->addItem(QStringLiteral("\u29C6 All layers (combined)"));
    model_col->addWidget(_preview_layer_combo);
    col->addWidget(model_group);

    _uv_group = new QGroupBox(QStringLiteral("UV SOURCE"), panel);
    _uv_group->setObjectName(QStringLiteral("HighlightGroup"));
    auto *uv_col = new QVBoxLayout(_uv_group);
    _radio_uv_original = new QRadioButton(QStringLiteral("Original UVs (From File)"), _uv_group);
    _radio_uv_custom = new QRadioButton(QStringLiteral("Custom Projection"), _uv_group);
    _radio_uv_custom->setChecked(true);
    _uv_source_group = new QButtonGroup(this);
    _uv_source_group->setExclusive(true);
    _uv_source_group->addButton(_radio_uv_original);
    _uv_source_group->addButton(_radio_uv_custom);
    uv_col->addWidget(_radio_uv_original);
    uv_col->addWidget(_radio_uv_custom);
    col->addWidget(_uv_group);

    _proj_group = new QGroupBox(QStringLiteral("PROJECTION MAPPING"), panel);
    _proj_group->setObjectName(QStringLiteral("HighlightGroup"));
    auto *proj_col = new QVBoxLayout(_proj_group);
    auto *type_row = new QHBoxLayout;
    type_row->addWidget(new QLabel(QStringLiteral("Type:"), _proj_group));
    _combo_proj_type = new QComboBox(_proj_group);
    _combo_proj_type->addItems(
        {QStringLiteral("Planar"), QStringLiteral("Cylindrical"), QStringLiteral("Unwrap_uv")});
    type_row->addWidget(_combo_proj_type, 1);
    proj_col->addLayout(type_row);
    _front_face_row = new QWidget(_proj_group);
    auto *ff = new QHBoxLayout(_front_face_row);
    ff->setContentsMargins(0, 0, 0, 0);
    ff->addWidget(new QLabel(QStringLiteral("1st panel ="), _front_face_row));
    _spin_front_face = new QComboBox(_front_face_row);
    _spin_front_face->addItem(QStringLiteral("Front  \u2192R\u2192B\u2192L"), 0);
    _spin_front_face->addItem(QStringLiteral("Left   \u2192F\u2192R\u2192B"), 1);
    _spin_front_face->addItem(QStringLiteral("Back   \u2192L\u2192F\u2192R"), 2);
    _spin_front_face->addItem(QStringLiteral("Right  \u2192B\u2192L\u2192F"), 3);
    _spin_front_face->setToolTip(QStringLiteral("Defines what the first (leftmost) die-cut panel represents.\n"
                                                "Rotate until the 3D preview matches your packaging."));
    ff->addWidget(_spin_front_face, 1);
    _front_face_row->setVisible(false);
    proj_col->addWidget(_front_face_row);
    col->addWidget(_proj_group);

    _adv_proj_group = new QGroupBox(QStringLiteral("\u25B8 ADVANCED"), panel);
    _adv_proj_group->setObjectName(QStringLiteral("AdvancedGroup"));
    _adv_proj_group->setCheckable(true);
    _adv_proj_group->setChecked(false);
    auto *adv_col = new QVBoxLayout(_adv_proj_group);
    auto *axis_row = new QHBoxLayout;
    _axis_label = new QLabel(QStringLiteral("Axis:"), _adv_proj_group);
    _combo_axis = new QComboBox(_adv_proj_group);
    _combo_axis->addItems({QStringLiteral("+X"), QStringLiteral("-X"), QStringLiteral("+Y"),
                           QStringLiteral("-Y"), QStringLiteral("+Z"), QStringLiteral("-Z")});
    _combo_axis->setCurrentText(QStringLiteral("+Z"));
    axis_row->addWidget(_axis_label);
    axis_row->addWidget(_combo_axis, 1);
    adv_col->addLayout(axis_row);

    _trans_group = new QGroupBox(QStringLiteral("TRANSFORM (UV)"), _adv_proj_group);
    auto *grid = new QGridLayout(_trans_group);
    _spin_scale_u = make_spin(0.01, 100.0, 0.05, 1.0, QStringLiteral("U: "), _trans_group);
    _spin_scale_v = make_spin(0.01, 100.0, 0.05, 1.0, QStringLiteral("V: "), _trans_group);
    _btn_lock_ratio = new QPushButton(QStringLiteral("\U0001F512"), _trans_group);
    _btn_lock_ratio->setObjectName(QStringLiteral("LockButton"));
    _btn_lock_ratio->setCheckable(true);
    _btn_lock_ratio->setChecked(true);
    _btn_lock_ratio->setFixedSize(26, 26);
    _btn_lock_ratio->setToolTip(QStringLiteral("Lock Aspect Ratio Scale"));
    _spin_rotation = make_spin(-360.0, 360.0, 5.0, 0.0, {}, _trans_group);
    _spin_off_x = make_spin(-10.0, 10.0, 0.05, 0.0, {}, _trans_group);
    _spin_off_y = make_spin(-10.0, 10.0, 0.05, 0.0, {}, _trans_group);
    auto *scale_row = new QHBoxLayout;
    scale_row->addWidget(_spin_scale_u, 1);
    scale_row->addWidget(_btn_lock_ratio);
    scale_row->addWidget(_spin_scale_v, 1);
    grid->addWidget(new QLabel(QStringLiteral("Scale:"), _trans_group), 0, 0);
    grid->addLayout(scale_row, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rotation (deg):"), _trans_group), 1, 0);
    grid->addWidget(_spin_rotation, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Offset <span style='color:#FF5555;font-weight:bold;'>X</span>:"),
                               _trans_group),
                    2, 0);
    grid->addWidget(_spin_off_x, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Offset <span style='color:#55FF55;font-weight:bold;'>Y</span>:"),
                               _trans_group),
                    3, 0);
    grid->addWidget(_spin_off_y, 3, 1);
    adv_col->addWidget(_trans_group);
    col->addWidget(_adv_proj_group);
    _on_adv_proj_toggled(false);

    col->addStretch(1);
    auto *buttons = new QHBoxLayout;
    _btn_reset = new QPushButton(QStringLiteral("Reset"), panel);
    _btn_reset->setObjectName(QStringLiteral("ResetButton"));
    _btn_fit = new QPushButton(QStringLiteral("Fit to Mesh"), panel);
    _btn_fit->setObjectName(QStringLiteral("FitButton"));
    buttons->addWidget(_btn_reset);
    buttons->addWidget(_btn_fit);
    col->addLayout(buttons);
}

StagingWidget::StagingWidget(ProjectState &state, Services &services, QWidget *parent)
    : QWidget(parent), _state(state), _services(services)
{
    setStyleSheet(QString::fromLatin1(PANEL_STYLE));
    auto *layout = new QHBoxLayout(this);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *scroll = new QScrollArea(splitter);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(300);
    auto *panel = new QWidget;
    _build_controls(panel);
    scroll->setWidget(panel);
    _viewer = new USDViewerWidget(splitter);
    splitter->addWidget(scroll);
    splitter->addWidget(_viewer);
    splitter->setSizes({400, 800});
    layout->addWidget(splitter);
    _connect_controls();
    generate_staging_texture = [this](const Record &product, const std::optional<QString> &layer) {
        return staging_texture_for(_state, _services, product, layer).value_or(QString());
    };
}

} // namespace zentile
