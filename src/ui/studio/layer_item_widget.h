#pragma once
// One row of the studio's layer list: colour badge, enable box, name and the
// ▲/▼ buttons (none on the base row). GUI thread.

#include <QColor>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zentile {

// The badge colour of a layer: a metallic (m > 0.5) layer is pulled towards grey and
// brightened by smoothness, another one darkened by roughness; every step truncates.
[[nodiscard]] QColor badge_color(const QColor &diffuse, double metallic, double roughness);

class LayerItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LayerItemWidget(const QString &name, bool is_base = false, QWidget *parent = nullptr);

    // Stores the badge inputs and redraws the badge.
    void set_material(const QColor &color, double metallic, double roughness);
    [[nodiscard]] QColor badge() const { return badge_color(_color, _metallic, _roughness); }

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] bool is_base() const { return _is_base; }
    [[nodiscard]] QLabel *badge_label() const { return _badge_label; }
    [[nodiscard]] QCheckBox *enable_box() const { return _enable_box; }
    [[nodiscard]] QLabel *name_label() const { return _name_label; }
    [[nodiscard]] QPushButton *btn_up() const { return _btn_up; }     // null on the base row
    [[nodiscard]] QPushButton *btn_down() const { return _btn_down; } // null on the base row

signals:
    // Emitted when the enable box changes, with the row's display name.
    void toggled(const QString &name, bool checked);
    // Emitted by ▲ / ▼.
    void move_up(const QString &name);
    void move_down(const QString &name);
    // Emitted by a press on the row outside its box and buttons.
    void selected(const QString &name);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _redraw_badge();

    const QString _name;
    const bool _is_base;
    QColor _color{200, 200, 200};
    double _metallic = 0.0;
    double _roughness = 0.2;
    QLabel *_badge_label = nullptr;
    QCheckBox *_enable_box = nullptr;
    QLabel *_name_label = nullptr;
    QPushButton *_btn_up = nullptr;
    QPushButton *_btn_down = nullptr;
};

} // namespace zentile
