#include "ui/studio/standard_material_panel.h"

#include "core/util/numbers.h"
#include "core/util/text.h"
#include "ui/common/focus_wheel_slider.h"

#include <QColorDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace zentile {

namespace {

constexpr const char *kDialogStyle =
    "QWidget { background-color: #333; color: white; }"
    "QLineEdit, QSpinBox { background-color: #222; border: 1px solid #555; }"
    "QPushButton { background-color: #444; border: 1px solid #555; padding: 4px; }"
    "QPushButton:hover { background-color: #555; }";

constexpr const char *kSliderStyle =
    "QSlider::groove:horizontal { height: 5px; background: #333; border-radius: 2px; }"
    "QSlider::handle:horizontal { background: #00A3FF; width: 13px; height: 13px;"
    " margin: -4px 0; border-radius: 6px; }"
    "QSlider::sub-page:horizontal { background: #00A3FF; border-radius: 2px; }";

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: #333;"));
    return line;
}

QString two_decimals(double v)
{
    return qs(format_fixed(v, 2));
}

} // namespace

QPixmap color_swatch(const QColor &c, int size)
{
    QPixmap pm(size, size);
    pm.fill(c);
    QPainter p(&pm);
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawRect(0, 0, size - 1, size - 1);
    return pm;
}

ColorButton::ColorButton(const QColor &initial, QWidget *parent) : QPushButton(parent), _color(initial)
{
    setFixedSize(32, 22);
    setToolTip(QStringLiteral("Choisir la couleur diffuse"));
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(28, 18));
    setStyleSheet(QStringLiteral("QPushButton { background-color: #2A2A2A; border: 1px solid #555;"
                                 " border-radius: 3px; padding: 0px; }"
                                 "QPushButton:hover { border-color: #00A3FF; }"));
    set_color(initial);
    connect(this, &QPushButton::clicked, this, &ColorButton::_on_clicked);
}

void ColorButton::set_color(const QColor &c)
{
    _color = c;
    setIcon(QIcon(color_swatch(c, 28)));
}

QColor ColorButton::choose_with_dialog(QWidget *parent, const QColor &initial)
{
    QColorDialog dlg(initial, parent);
    dlg.setWindowTitle(QStringLiteral("Couleur Diffuse"));
    dlg.setStyleSheet(QString::fromUtf8(kDialogStyle));
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedColor();
}

void ColorButton::_on_clicked()
{
    const QColor c = _chooser ? _chooser(this, _color) : QColor();
    if (!c.isValid())
        return;
    set_color(c);
    emit colorChanged(c);
}

StandardMaterialPanel::StandardMaterialPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("material_panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#material_panel { background-color: #161616; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    _title = new QLabel(QStringLiteral("\u2014 Select a layer \u2014"), this);
    _title->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: bold; color: #00A3FF;"));
    layout->addWidget(_title);
    layout->addWidget(separator(this));

    auto *color_row = new QHBoxLayout;
    auto *diffuse = new QLabel(QStringLiteral("Diffuse"), this);
    diffuse->setFixedWidth(80);
    diffuse->setStyleSheet(QStringLiteral("font-size: 11px; color: #AAAAAA;"));
    color_row->addWidget(diffuse);
    _color_btn = new ColorButton(QColor(200, 200, 200), this);
    color_row->addWidget(_color_btn);
    color_row->addStretch(1);
    layout->addLayout(color_row);
    layout->addWidget(separator(this));

    _metallic = _add_slider_row(layout, QStringLiteral("Metallic"), 0.0);
    _roughness = _add_slider_row(layout, QStringLiteral("Roughness"), 0.2);
    _reflection = _add_slider_row(layout, QStringLiteral("Reflection"), 0.5);
    _coating = _add_slider_row(layout, QStringLiteral("Coating"), 0.0);
    _opacity = _add_slider_row(layout, QStringLiteral("Opacity"), 1.0);
    layout->addStretch(1);

    connect(_color_btn, &ColorButton::colorChanged, this, [this] { _on_edit(); });
    setEnabled(false);
}

QSlider *StandardMaterialPanel::_add_slider_row(QVBoxLayout *layout, const QString &label, double start)
{
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(label, this);
    name->setFixedWidth(78);
    name->setStyleSheet(QStringLiteral("font-size: 11px; color: #BBBBBB;"));
    row->addWidget(name);
    auto *slider = new FocusWheelSlider(Qt::Horizontal, this);
    slider->setObjectName(label);
    slider->setRange(0, 100);
    slider->setFixedHeight(20);
    slider->setStyleSheet(QString::fromUtf8(kSliderStyle));
    row->addWidget(slider, 1);
    auto *value_label = new QLabel(this);
    value_label->setFixedWidth(34);
    value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_label->setStyleSheet(QStringLiteral("font-weight: bold; color: #00A3FF;"));
    row->addWidget(value_label);
    layout->addLayout(row);
    _value_labels[slider] = value_label;
    _set_slider(slider, value_label, start);
    connect(slider, &QSlider::valueChanged, this, [this, slider](int pos) {
        _value_labels[slider]->setText(two_decimals(pos / 100.0));
        _on_edit();
    });
    return slider;
}

void StandardMaterialPanel::_set_slider(QSlider *s, QLabel *value_label, double v)
{
    const QSignalBlocker block(s);
    // value x 100 to the nearest integer, exact halves to even
    s->setValue(static_cast<int>(std::nearbyint(v * 100.0)));
    value_label->setText(two_decimals(v));
}

void StandardMaterialPanel::_on_edit()
{
    if (!_current_name.isEmpty())
        _data_store[_current_name] = get_values();
    emit changed();
}

void StandardMaterialPanel::load_layer(const QString &name, const Json &layer)
{
    _current_name = name;
    _title->setText(QStringLiteral("\u2726  ") + name);
    const LayerValues v = layer_values(layer);
    _color_btn->set_color(v.diffuse);
    _set_slider(_metallic, _value_labels[_metallic], v.metallic);
    _set_slider(_roughness, _value_labels[_roughness], v.roughness);
    _set_slider(_reflection, _value_labels[_reflection], v.reflection);
    _set_slider(_coating, _value_labels[_coating], v.coating);
    _set_slider(_opacity, _value_labels[_opacity], v.opacity);
    setEnabled(true);
}

void StandardMaterialPanel::save_current()
{
    if (!_current_name.isEmpty())
        _data_store[_current_name] = get_values();
}

LayerValues StandardMaterialPanel::get_values() const
{
    LayerValues v;
    v.diffuse = _color_btn->color();
    v.metallic = _metallic->value() / 100.0;
    v.roughness = _roughness->value() / 100.0;
    v.reflection = _reflection->value() / 100.0;
    v.coating = _coating->value() / 100.0;
    v.opacity = _opacity->value() / 100.0;
    return v;
}

void StandardMaterialPanel::forget(const QString &name)
{
    _data_store.erase(name);
    if (_current_name == name)
        _current_name.clear();
}

void StandardMaterialPanel::reset()
{
    _current_name.clear();
    _data_store.clear();
    _title->setText(QStringLiteral("\u2014 Select a layer \u2014"));
    setEnabled(false);
}

} // namespace zentile
