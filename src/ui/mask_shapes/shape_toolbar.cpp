#include "ui/mask_shapes/shape_toolbar.h"

#include "ui/common/flow_layout.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace zentile {

namespace {

QString button_style(const char *checked_bg, const char *checked_border)
{
    return QStringLiteral("QPushButton { background-color: #333; color: #CCC; border: 1px solid #555;"
                          " border-radius: 3px; padding: 4px 10px; font-size: 11px; }"
                          "QPushButton:hover { background-color: #444; border: 1px solid #777; }"
                          "QPushButton:checked { background-color: %1; color: white;"
                          " border: 1px solid %2; }")
        .arg(QLatin1String(checked_bg), QLatin1String(checked_border));
}

} // namespace

ShapeToolbar::ShapeToolbar(QWidget *parent) : QWidget(parent)
{
    // wraps onto a second row in a narrow pane instead of clipping the texts
    auto *layout = new FlowLayout(this, 2);
    layout->setContentsMargins(4, 2, 4, 2);

    const QString tool_style = button_style("#FF6600", "#FF8800");
    const QString action_style = button_style("#CC3333", "#FF4444");
    _tools = new QButtonGroup(this);
    _tools->setExclusive(true);
    struct Tool
    {
        QPushButton **member;
        const char *text;
        const char *name;
    };
    const Tool tools[] = {{&_btn_select, "⊹ Select", "select"},
                          {&_btn_rect, "▭ Rect", "rect"},
                          {&_btn_ellipse, "⬭ Ellipse", "ellipse"},
                          {&_btn_polygon, "◇ Polygon", "polygon"}};
    for (const Tool &t : tools) {
        auto *b = new QPushButton(QString::fromUtf8(t.text), this);
        b->setCheckable(true);
        b->setStyleSheet(tool_style);
        _tools->addButton(b);
        layout->addWidget(b);
        const QString name = QLatin1String(t.name);
        connect(b, &QPushButton::clicked, this, [this, name] { emit tool_changed(name); });
        *t.member = b;
    }
    _btn_select->setChecked(true);
    auto *gap = new QWidget(this);
    gap->setFixedSize(10, 1);
    layout->addWidget(gap);

    _btn_delete = new QPushButton(QStringLiteral("✕ Delete"), this);
    _btn_clear = new QPushButton(QStringLiteral("⌫ Clear All"), this);
    for (QPushButton *b : {_btn_delete, _btn_clear}) {
        b->setStyleSheet(action_style);
        layout->addWidget(b);
    }
    connect(_btn_delete, &QPushButton::clicked, this, &ShapeToolbar::delete_selected);
    connect(_btn_clear, &QPushButton::clicked, this, &ShapeToolbar::clear_shapes);

    _fading_label = new QLabel(QStringLiteral("Blur:"), this);
    _fading_label->setStyleSheet(QStringLiteral("color: #AAA; font-size: 11px;"));
    layout->addWidget(_fading_label);

    _fading_slider = new QSlider(Qt::Horizontal, this);
    _fading_slider->setRange(0, 100);
    _fading_slider->setFixedWidth(80);
    _fading_slider->setEnabled(false);
    _fading_slider->setToolTip(QStringLiteral("Adjust fading (blur) for selected shape"));
    layout->addWidget(_fading_slider);

    _fading_spinbox = new QDoubleSpinBox(this);
    _fading_spinbox->setRange(0.0, 100.0);
    _fading_spinbox->setDecimals(1);
    _fading_spinbox->setSuffix(QStringLiteral(" %"));
    _fading_spinbox->setFixedWidth(65);
    _fading_spinbox->setEnabled(false);
    _fading_spinbox->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background-color: #333; color: white; border: 1px solid #555;"
                       " border-radius: 3px; selection-background-color: #FF8C00; }"));
    layout->addWidget(_fading_spinbox);

    connect(_fading_slider, &QSlider::valueChanged, this, [this](int v) {
        {
            const QSignalBlocker block(_fading_spinbox);
            _fading_spinbox->setValue(v);
        }
        emit fading_changed(v / 100.0);
    });
    connect(_fading_spinbox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        {
            const QSignalBlocker block(_fading_slider);
            _fading_slider->setValue(static_cast<int>(v));
        }
        emit fading_changed(v / 100.0);
    });
}

void ShapeToolbar::set_fading(double fading)
{
    const QSignalBlocker block_slider(_fading_slider);
    const QSignalBlocker block_spin(_fading_spinbox);
    _fading_slider->setValue(static_cast<int>(fading * 100));
    _fading_spinbox->setValue(fading * 100);
}

void ShapeToolbar::set_fading_enabled(bool enabled)
{
    _fading_slider->setEnabled(enabled);
    _fading_spinbox->setEnabled(enabled);
}

} // namespace zentile
