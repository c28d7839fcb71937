#pragma once
// The studio's environment bar: five preset buttons, "📂 LOAD…" for a custom file
// with its name label, and the intensity and rotation sliders, which take the
// wheel only with the focus. GUI thread.

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace zentile {

struct HdriPreset
{
    QString label; // "Warehouse"
    QString file;  // "warehouse.hdr"
};

// Studio, Parking, Warehouse, Night, Sky.
[[nodiscard]] const std::vector<HdriPreset> &hdri_presets();

class HdriBar : public QWidget
{
    Q_OBJECT
public:
    explicit HdriBar(QWidget *parent = nullptr);

    // Checks the preset of that file only.
    void check_only(const QString &file);
    // The custom name label after a load: the file's base name (every preset
    // unchecked, the file is in use), or the error (the presets as they were).
    void show_custom_loaded(const QString &path);
    void show_custom_error(const QString &error);

    // intensity = slider / 100, rotation = slider / 360.
    [[nodiscard]] double intensity() const;
    [[nodiscard]] double rotation() const;

    std::vector<QPushButton *> preset_buttons; // in hdri_presets() order
    [[nodiscard]] QPushButton *btn_load() const { return _btn_load; }
    [[nodiscard]] QLabel *name_label() const { return _name_label; }
    [[nodiscard]] QSlider *intensity_slider() const { return _intensity_slider; }
    [[nodiscard]] QSlider *rotation_slider() const { return _rotation_slider; }
    [[nodiscard]] QLabel *intensity_label() const { return _intensity_label; }
    [[nodiscard]] QLabel *rotation_label() const { return _rotation_label; }

signals:
    // Emitted when a preset button is clicked, with its file name.
    void preset_clicked(const QString &file);
    // Emitted when "📂 LOAD…" is clicked.
    void load_clicked();
    // Emitted when either slider moves.
    void params_changed(double intensity, double rotation);

private:
    QPushButton *_btn_load = nullptr;
    QLabel *_name_label = nullptr;
    QSlider *_intensity_slider = nullptr;
    QSlider *_rotation_slider = nullptr;
    QLabel *_intensity_label = nullptr;
    QLabel *_rotation_label = nullptr;
};

} // namespace zentile
