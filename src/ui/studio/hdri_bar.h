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
    QPushButton *btn_load = nullptr;
    QLabel *name_label = nullptr;
    QSlider *intensity_slider = nullptr;
    QSlider *rotation_slider = nullptr;
    QLabel *intensity_label = nullptr;
    QLabel *rotation_label = nullptr;

signals:
    // Emitted when a preset button is clicked, with its file name.
    void preset_clicked(const QString &file);
    // Emitted when "📂 LOAD…" is clicked.
    void load_clicked();
    // Emitted when either slider moves.
    void params_changed(double intensity, double rotation);
};

} // namespace zentile
