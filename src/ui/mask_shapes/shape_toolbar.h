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

    QPushButton *btn_select = nullptr;
    QPushButton *btn_rect = nullptr;
    QPushButton *btn_ellipse = nullptr;
    QPushButton *btn_polygon = nullptr;
    QPushButton *btn_delete = nullptr;
    QPushButton *btn_clear = nullptr;
    QLabel *fading_label = nullptr;
    QSlider *fading_slider = nullptr;
    QDoubleSpinBox *fading_spinbox = nullptr;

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
};

} // namespace zentile
