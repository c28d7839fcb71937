#pragma once
// The row of shape controls above the workspace canvas: the tool buttons, delete,
// clear and the fading ("Blur:") slider and spin box.

#include <QString>
#include <QWidget>

class QButtonGroup;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSlider;

namespace zentile {

class ShapeToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit ShapeToolbar(QWidget *parent = nullptr);

    // Shows a fading (0..1) without fading_changed: slider int(f x 100), spin f x 100.
    void set_fading(double fading);
    void set_fading_enabled(bool enabled);

    [[nodiscard]] QPushButton *btn_select() const { return _btn_select; }
    [[nodiscard]] QPushButton *btn_rect() const { return _btn_rect; }
    [[nodiscard]] QPushButton *btn_ellipse() const { return _btn_ellipse; }
    [[nodiscard]] QPushButton *btn_polygon() const { return _btn_polygon; }
    [[nodiscard]] QPushButton *btn_delete() const { return _btn_delete; }
    [[nodiscard]] QPushButton *btn_clear() const { return _btn_clear; }
    [[nodiscard]] QLabel *fading_label() const { return _fading_label; }
    [[nodiscard]] QSlider *fading_slider() const { return _fading_slider; }
    [[nodiscard]] QDoubleSpinBox *fading_spinbox() const { return _fading_spinbox; }

signals:
    // A tool button was clicked (also when already checked): "select", "rect",
    // "ellipse" or "polygon".
    void tool_changed(const QString &tool);
    void delete_selected();
    void clear_shapes();
    // The user changed the slider or the spin box: fading 0..1.
    void fading_changed(double fading);

private:
    QButtonGroup *_tools = nullptr;
    QPushButton *_btn_select = nullptr;
    QPushButton *_btn_rect = nullptr;
    QPushButton *_btn_ellipse = nullptr;
    QPushButton *_btn_polygon = nullptr;
    QPushButton *_btn_delete = nullptr;
    QPushButton *_btn_clear = nullptr;
    QLabel *_fading_label = nullptr;
    QSlider *_fading_slider = nullptr;
    QDoubleSpinBox *_fading_spinbox = nullptr;
};

} // namespace zentile
