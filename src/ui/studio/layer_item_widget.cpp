#include "ui/studio/layer_item_widget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace zentile {

namespace {

constexpr const char *kArrowStyle =
    "QPushButton { background-color: #2A2A2A; color: #CCC; border: 1px solid #444; border-radius: 3px;"
    " font-size: 14px; font-weight: bold; padding: 0px; }"
    "QPushButton:hover { background-color: #007ACC; color: white; }"
    "QPushButton:pressed { background-color: #005A9E; }";

int channel(double v)
{
    return std::max(0, static_cast<int>(v));
}

} // namespace

QColor badge_color(const QColor &diffuse, double m, double ro)
{
    int r = diffuse.red();
    int g = diffuse.green();
    int b = diffuse.blue();
    if (m > 0.5) {
        const int grey = static_cast<int>(0.3 * r + 0.59 * g + 0.11 * b);
        r = static_cast<int>(r * (1.0 - m) + grey * m);
        g = static_cast<int>(g * (1.0 - m) + grey * m);
        b = static_cast<int>(b * (1.0 - m) + grey * m);
        const double bright = 1.0 + (1.0 - ro) * 0.5;
        r = std::min(255, static_cast<int>(r * bright));
        g = std::min(255, static_cast<int>(g * bright));
        b = std::min(255, static_cast<int>(b * bright));
    } else {
        const double dark = 1.0 - ro * 0.3;
        r = static_cast<int>(r * dark);
        g = static_cast<int>(g * dark);
        b = static_cast<int>(b * dark);
    }
    return QColor(channel(r), channel(g), channel(b));
}

LayerItemWidget::LayerItemWidget(const QString &name_, bool is_base_, QWidget *parent)
    : QWidget(parent), _name(name_), _is_base(is_base_)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);

    _badge_label = new QLabel(this);
    _badge_label->setFixedSize(14, 14);
    layout->addWidget(_badge_label);

    _enable_box = new QCheckBox(this);
    _enable_box->setChecked(true);
    _enable_box->setFixedWidth(18);
    _enable_box->setEnabled(!_is_base);
    layout->addWidget(_enable_box);
    connect(_enable_box, &QCheckBox::toggled, this, [this](bool on) { emit toggled(_name, on); });

    _name_label = new QLabel(_name, this);
    _name_label->setTextFormat(Qt::PlainText);
    _name_label->setStyleSheet(_is_base ? QStringLiteral("color:#888888;font-size:12px;font-style:italic;")
                                        : QStringLiteral("color:#CCCCCC;font-size:12px;"));
    layout->addWidget(_name_label, 1);

    if (!_is_base) {
        _btn_up = new QPushButton(QStringLiteral("\u25b2"), this);
        _btn_up->setToolTip(QStringLiteral("Monter le calque"));
        _btn_down = new QPushButton(QStringLiteral("\u25bc"), this);
        _btn_down->setToolTip(QStringLiteral("Descendre le calque"));
        for (QPushButton *b : {_btn_up, _btn_down}) {
            b->setFixedSize(24, 24);
            b->setStyleSheet(QString::fromUtf8(kArrowStyle));
            layout->addWidget(b);
        }
        connect(_btn_up, &QPushButton::clicked, this, [this] { emit move_up(_name); });
        connect(_btn_down, &QPushButton::clicked, this, [this] { emit move_down(_name); });
    }

    setMinimumHeight(36);
    setCursor(Qt::PointingHandCursor);
    _redraw_badge();
}

void LayerItemWidget::set_material(const QColor &color, double metallic, double roughness)
{
    _color = color;
    _metallic = metallic;
    _roughness = roughness;
    _redraw_badge();
}

void LayerItemWidget::_redraw_badge()
{
    _badge_label->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #555; border-radius: 7px;")
            .arg(badge().name(QColor::HexRgb)));
}

void LayerItemWidget::mousePressEvent(QMouseEvent *event)
{
    emit selected(_name);
    QWidget::mousePressEvent(event);
}

} // namespace zentile
