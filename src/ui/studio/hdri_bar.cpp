#include "ui/studio/hdri_bar.h"

#include "core/util/numbers.h"
#include "core/util/text.h"
#include "ui/common/focus_wheel_slider.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace zentile {

namespace {

constexpr const char *kPresetStyle =
    "QPushButton { background-color: #222; color: #CCC; border: 1px solid #333; border-radius: 4px;"
    " padding: 0px; font-size: 11px; font-weight: bold; }"
    "QPushButton:checked { background-color: #00A3FF; color: white; border: 1px solid #00A3FF; }";
constexpr const char *kLoadStyle =
    "QPushButton { background-color: #1A1A1A; color: #CCC; border: 1px dashed #555; border-radius: 4px;"
    " padding: 0px; font-size: 11px; font-weight: bold; }"
    "QPushButton:hover { border-color: #00A3FF; }";

} // namespace

const std::vector<HdriPreset> &hdri_presets()
{
    static const std::vector<HdriPreset> presets = {
        {QStringLiteral("Studio"), QStringLiteral("studio.hdr")},
        {QStringLiteral("Parking"), QStringLiteral("parking.hdr")},
        {QStringLiteral("Warehouse"), QStringLiteral("warehouse.hdr")},
        {QStringLiteral("Night"), QStringLiteral("night.hdr")},
        {QStringLiteral("Sky"), QStringLiteral("sky.hdr")},
    };
    return presets;
}

HdriBar::HdriBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("hdri_bar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#hdri_bar { background-color: #111; }"));
    setMaximumHeight(110);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    auto *presets = new QHBoxLayout;
    presets->setSpacing(6);
    for (const HdriPreset &p : hdri_presets()) {
        auto *b = new QPushButton(p.label, this);
        b->setCheckable(true);
        b->setFixedSize(70, 32);
        b->setStyleSheet(QString::fromUtf8(kPresetStyle));
        b->setChecked(p.file == QStringLiteral("warehouse.hdr"));
        const QString file = p.file;
        connect(b, &QPushButton::clicked, this, [this, file] { emit preset_clicked(file); });
        presets->addWidget(b);
        preset_buttons.push_back(b);
    }
    _btn_load = new QPushButton(QStringLiteral("\U0001f4c2 LOAD\u2026"), this);
    _btn_load->setFixedSize(70, 32);
    _btn_load->setStyleSheet(QString::fromUtf8(kLoadStyle));
    connect(_btn_load, &QPushButton::clicked, this, &HdriBar::load_clicked);
    presets->addWidget(_btn_load);
    _name_label = new QLabel(this);
    _name_label->setTextFormat(Qt::PlainText);
    _name_label->setStyleSheet(QStringLiteral("font-size: 10px;"));
    presets->addWidget(_name_label, 1);
    layout->addLayout(presets);

    auto *sliders = new QHBoxLayout;
    auto add = [&](const QString &text, int max, int start, QSlider *&slider, QLabel *&value) {
        auto *l = new QLabel(text, this);
        l->setStyleSheet(QStringLiteral("color: #AAA; font-size: 11px;"));
        sliders->addWidget(l);
        slider = new FocusWheelSlider(Qt::Horizontal, this);
        slider->setRange(0, max);
        slider->setValue(start);
        sliders->addWidget(slider, 1);
        value = new QLabel(this);
        value->setFixedWidth(40);
        value->setStyleSheet(QStringLiteral("color: #00A3FF; font-size: 11px;"));
        sliders->addWidget(value);
    };
    add(QStringLiteral("Intensity"), 300, 100, _intensity_slider, _intensity_label);
    add(QStringLiteral("Rotation"), 360, 0, _rotation_slider, _rotation_label);
    layout->addLayout(sliders);

    auto update_labels = [this] {
        _intensity_label->setText(qs(format_fixed(intensity(), 2)));
        _rotation_label->setText(QString::number(_rotation_slider->value()) + QStringLiteral("\u00b0"));
    };
    update_labels();
    for (QSlider *s : {_intensity_slider, _rotation_slider}) {
        connect(s, &QSlider::valueChanged, this, [this, update_labels] {
            update_labels();
            emit params_changed(intensity(), rotation());
        });
    }
}

void HdriBar::check_only(const QString &file)
{
    const auto &presets = hdri_presets();
    for (std::size_t i = 0; i < presets.size(); ++i)
        preset_buttons[i]->setChecked(presets[i].file == file);
}

void HdriBar::show_custom_loaded(const QString &path)
{
    // the loaded file replaces the preset: no preset button stays lit
    check_only(QString());
    _name_label->setStyleSheet(QStringLiteral("font-size: 10px; color: #00A3FF;"));
    _name_label->setText(QFileInfo(path).fileName());
}

void HdriBar::show_custom_error(const QString &error)
{
    _name_label->setStyleSheet(QStringLiteral("font-size: 10px; color: #FF4444;"));
    _name_label->setText(QStringLiteral("\u274c ") + left_code_points(error, 50));
}

double HdriBar::intensity() const
{
    return _intensity_slider->value() / 100.0;
}

double HdriBar::rotation() const
{
    return _rotation_slider->value() / 360.0;
}

} // namespace zentile
